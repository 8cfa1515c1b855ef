/*
 * Keeps two pointers the engine reaches the windows through. Their setters return the previous
 * pointer, so a caller can put it back; neither object is owned here.
 */
#include "storage/UndoUi.h"

namespace {
UndoMenuTarget* g_menu = nullptr;
UndoClearDialog* g_clear = nullptr;
} // namespace

UndoMenuTarget* SetUndoMenuTarget(UndoMenuTarget* target)
{
    UndoMenuTarget* old = g_menu;
    g_menu = target;
    return old;
}

UndoMenuTarget* CurrentUndoMenuTarget() { return g_menu; }

UndoClearDialog* SetUndoClearDialog(UndoClearDialog* dialog)
{
    UndoClearDialog* old = g_clear;
    g_clear = dialog;
    return old;
}

UndoClearDialog* CurrentUndoClearDialog() { return g_clear; }

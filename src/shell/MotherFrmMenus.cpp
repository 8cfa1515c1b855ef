// The main window's menu bar and its hidden pop-up menus.

#include "shell/MotherFrm.h"

#include "document/SettingsGlobals.h"
#include "platform/ControlName.h"
#include "storage/FileMemoClass.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <vector>

namespace {

// Bits that can be combined in MenuDef::flags. BuildMenus reads them for entries without child
// items; on a submenu they have no effect.
enum : unsigned {
    Checkable = 1,
    Available = 2, // its command exists: enabled at start
};

// One table entry, nested to form the menu tree. Child items make it a submenu, whatever its other
// fields say; otherwise the caption "-" makes it a separator and anything else a plain item. The
// strings are kept as bare pointers, so they must outlive the table, as literals do.
struct MenuDef {
    const char* name; // nullptr for an unnamed separator
    int index;        // -1 outside a control array
    const char* caption;
    std::vector<MenuDef> items = {};
    unsigned flags = 0;
};

// Having no name, it is drawn but cannot be looked up. A separator that must be found later needs
// its own named entry with the caption "-", as in VolumePercentItems.
const MenuDef Sep{nullptr, -1, "-"};

// Gives a run of captions consecutive indexes: Undo_Mnu from 1 with two captions yields
// Undo_Mnu(1) and Undo_Mnu(2). The flags apply to the whole run, which is why the checkable
// Undo_Mnu(3) is a separate entry.
std::vector<MenuDef> Numbered(const char* name, int first, std::initializer_list<const char*> captions,
                              unsigned flags = 0)
{
    std::vector<MenuDef> out;
    int i = first;
    for (const char* c : captions)
        out.push_back({name, i++, c, {}, flags});
    return out;
}

// Splices single entries and numbered runs into one list, since a braced list cannot expand a
// vector in place. The order of the parts is the order shown in the menu.
std::vector<MenuDef> Join(std::initializer_list<std::vector<MenuDef>> parts)
{
    std::vector<MenuDef> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The indexes have gaps: 0 for the entry item, 10 for the separator, then 11 (200%) to 17 (25%).
// The compress menu adds its own 20 and 21 after these, so another percentage placed at the end
// would take 18.
std::vector<MenuDef> VolumePercentItems(const char* name)
{
    return Join({{{name, 0, "Enter %"}, {name, 10, "-"}},
                 Numbered(name, 11, {"200%", "160%", "120%", "85%", "70%", "50%", "25%"})});
}

// The names here are what InstallCommand and MenuAction look up, so renaming an entry or changing
// its index means changing its users as well; InstallCommand throws on a name it cannot find.
// Captions can change freely, except that "-" means a separator.
const std::vector<MenuDef>& MenuBarDefs()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. Building it copies Sep, which must be initialised by then: no main window may be
    // created during static initialisation.
    static const std::vector<MenuDef> defs = {
        {"File_Mnu", -1, "File",
         Join({{{"New_Mnu", -1, "New"}, {"Open_Mnu", -1, "Open"}, {"Close_Mnu", -1, "Close"}, Sep},
               Numbered("Save_Mnu", 0, {"Save", "Save As"}),
               {{"Save_Selected_Mnu", -1, "Save Selected Part"},
                Sep,
                {"File_ChangeSize_Mnu", -1, "Change Size"},
                {"Format_Mnu", -1, "Format",
                 Join({{{"Format_Channel_Mono_Menu", -1, "Mono", {}, Checkable},
                        {"Format_Channel_Stereo_Menu", -1, "Stereo", {}, Checkable},
                        Sep},
                       Numbered("Format_Bit_Menu", 0, {"8 Bit", "16 Bit"}, Checkable),
                       {Sep},
                       Numbered("Format_FrQ_Menu", 0,
                                {"11025 Hz", "22050 Hz", "44100 Hz", "8000 Hz", "12000 Hz", "16000 Hz", "24000 Hz",
                                 "32000 Hz", "48000 Hz", "Custom Hz"},
                                Checkable),
                       {{"Format_FrQ_Menu", 10, "Other Hz"}}})},
                Sep,
                {"Save_Bookmark_Mnu", -1, "Save Bookmarked Parts"},
                {"ExportWma_Mnu", -1, "Export to Wma"},
                Sep,
                {"FileLastFilesMnu", 0, "Open Last File"},
                Sep,
                {"Exit_Mnu", -1, "Exit", {}, Available}}})},
        {"Edit_Mnu", -1, "Edit",
         Join({Numbered("Undo_Mnu", 1, {"Undo", "Clear Undo Backup Data"}),
               {{"Undo_Mnu", 3, "Undo On/Off", {}, Checkable},
                Sep,
                {"Edit_Copy_Mnu", -1, "Copy - Selected"},
                {"Edit_CopyFile_Mnu", -1, "Copy - Another file"},
                Sep,
                {"Edit_PasteMother_Mnu", -1, "Paste ..",
                 Join({Numbered("Edit_Paste_Mnu", 1, {"Replace", "Insert", "Multi-Insert", "Mix", "Modulate", "Cross Fade"}),
                       {{"Edit_PasteNew_Mnu", -1, "New"}}})},
                Sep,
                {"Edit_Cut_Mnu", -1, "Cut"},
                {"Edit_Delete_Mnu", -1, "Delete"},
                {"Edit_Trim_Mnu", -1, "Trim"},
                {"Edit_Lap_Mnu", -1, "Lap (Overlap / Transition)"}}})},
        {"Select_Mnu", -1, "Select",
         Join({{{"SelectReset_Mnu", -1, "Reset"}, Sep},
               Numbered("SelectMouse_Mnu", 0, {"Select (use mouse)", "Select Start (use mouse)", "Select End (use mouse)"}),
               {Sep,
                {"SelectPrev_Mnu", -1, "Select Previous"},
                {"SelectAll_Mnu", -1, "Select All"},
                {"SelectView_Mnu", -1, "Select View"},
                {"SelectPlay_Mnu", -1, "Select Play"},
                {"SelectBookmark_Mnu", -1, "Select Bookmark (S)"},
                Sep,
                {"SelectBoth_Mnu", -1, "Select Both Channels", {}, Checkable},
                {"SelectOther_Mnu", -1, "Select Other Channel"},
                Sep,
                {"QTBoxMnu", -1, "Quick Transcript    (Q)"}}})},
        {"View_Mnu", -1, "View",
         Join({Numbered("Zoom_Mnu", 0,
                        {"Zoom (mouse select) (Z)", "Zoom In/Out - at mouse click (X)", "Zoom In    (F3)", "Zoom Out (F2)"}),
               {Sep,
                {"ViewPrev_Mnu", -1, "View Previous"},
                {"View1to1_Mnu", -1, "View 1 : 1 (F4)"},
                {"ViewAll_Mnu", -1, "View All   (F5)"},
                {"ViewSelection_Mnu", -1, "View Selection"},
                {"ViewBookmark_Mnu", -1, "View Bookmark"},
                Sep,
                {"Pan_Mnu", -1, "Pan (drag with mouse)"},
                Sep,
                {"View_FreqScale_Mnu", -1, "Show Frequency Graph", {}, Checkable}}})},
        {"Bookmark_Mnu", -1, "Bookmark",
         Join({Numbered("Bookmark_Add_Mnu", 0, {"Add Selection (B)", "Add View", "Add Play", "Add - Enter Value"}),
               {Sep},
               Numbered("Bookmark_Delete_Mnu", 0, {"Delete Selected", "Delete one from list"}),
               {Sep,
                {"Bookmark_Goto_Mnu", -1, "Go to"},
                {"Bookmark_Manage_Mnu", -1, "Manage / Edit (M)"},
                Sep,
                {"Bookmark_Show_Mnu", -1, "Show Bookmarks", {}, Checkable},
                {"Bookmark_ShowRem_Mnu", -1, "Show Bookmark Remarks", {}, Checkable}}})},
        {"Volume_Mnu", -1, "Volume",
         {{"Volume_Maximize_Mnu", -1, "Maximize"},
          Sep,
          {"Volume_FadeOut_Mnu", -1, "Fade Out"},
          {"Volume_FadeIn_Mnu", -1, "Fade In"},
          Sep,
          {"Volume_ChangeMother_Mnu", -1, "Change ..", VolumePercentItems("Volume_Change_Mnu")},
          {"Volume_SimpCmpMother_Mnu", -1, "Simple Compress/Expand",
           Join({VolumePercentItems("Volume_SimpComp_Mnu"),
                 {{"Volume_SimpComp_Mnu", 20, "-"}, {"Volume_SimpComp_Mnu", 21, "100% = Maximize"}}})},
          {"Volume_DynComp_Mnu", -1, "Dynamic Compress/Expand"},
          Sep,
          {"Volume_Silence_Mnu", -1, "Silence"}}},
        {"Generate_Mnu", -1, "Generate",
         Join({Numbered("Draw_Mnu", 1, {"Draw (with mouse)", "Draw Done"}),
               {Sep,
                {"Generate_Silence_Mnu", -1, "Silence"},
                {"Generate_InstSilen_Mnu", -1, "Insert Silence"},
                Sep,
                {"Generate_Sine_Mnu", -1, "Sine Wave"},
                {"Generate_Noise_Mnu", -1, "Noise"}}})},
        {"Effects_Mnu", -1, "Effects",
         Join({Numbered("Equalize_Mnu", 0, {"Equalizer", "Band Pass/Stop Filter"}),
               {{"EffectNoisReduMotherMnu", -1, "Noise Reduction",
                 Numbered("EffectNoisReduMnu", 0, {"Choose Pure Noise", "Apply Noise Filter"})},
                {"Echo_Mnu", -1, "Echo"},
                {"Reverb_Mnu", -1, "Reverb"},
                {"Modulate_Mnu", -1, "Modulate"}},
               Numbered("Stretch_Mnu", 0, {"Stretch / Shrink", "Change Speed"}),
               {Sep, {"DeleteSilence_Mnu", -1, "Delete Silence"}}})},
        {"Wave_Mnu", -1, "Transform",
         {{"Wave_Reverse_Mnu", -1, "Reverse"},
          {"Wave_Invert_Mnu", -1, "Invert"},
          {"Wave_MoveUpDn_Mnu", -1, "Move Up/Down"},
          {"Wave_MoveFoBk_Mnu", -1, "Move Forward/Back"},
          Sep,
          {"Interchange_Mnu", -1, "Interchange Left-Right"},
          {"ChannelMixMnu", -1, "Channel Mix"}}},
        {"Tools_Mnu", -1, "Tools",
         {{"SoundTmpoMnu", -1, "Play Speed / Tempo"},
          {"SoundVolMnu", -1, "Volume Control"},
          {"Record_Mnu", -1, "Record"},
          Sep,
          {"MnuCDRipper", -1, "CD Ripper / Extractor"},
          Sep,
          {"Options_Mnu", -1, "Options"}}},
        {"Help_Mother_Mnu", -1, "Help",
         Join({Numbered("Help_Mnu", 0,
                        {"Main Help Page", "How to .. ? (FAQ)", "Program Features", "End Users License Agreement"}),
               {Sep,
                {"MnuWebsite", 0, "Visit Sonvera website"},
                {"MnuWebsite", 1, "Ask a question"},
                {"MnuWebsite", 3, "What is new"},
                Sep,
                {"About_Menu", -1, "About", {}, Available}}})},
        // Hidden: its submenus serve only as pop-up menus.
        {"PopMnu", -1, "Pop",
         {{"DisplayToggleMotherMnu", -1, "Display",
           Join({Numbered("DisplayToggleMnu", 0, {"Samples", "hh:mm:ss.ss"}, Checkable),
                 {Sep, {"DisplayEnterValMnu", -1, "Enter Value"}}})},
          {"SelectPostMotherMnu", -1, "Selection",
           {{"SelectPostPlayMnu", -1, "Play"},
            {"SelectPostEnterMotherMnu", -1, "Enter Values",
             Numbered("SelectPostEnterMnu", 0, {"Enter Duration", "Enter Start", "Enter End"})},
            {"SelectPostAddBmMnu", -1, "Add to Bookmark (B)"},
            Sep,
            {"SelectPostHelpMnu", -1, "Help - How To Select?"}}},
          {"Pop_ChangeSizeMother_Mnu", -1, "Change Size", {{"Pop_ChangeSize_Mnu", -1, "Change Size"}}},
          {"HeightDisplayToggleMotherMnu", -1, "Height Display",
           Numbered("HeightDisplayToggleMnu", 0, {"Height", "Percentage", "DB"}, Checkable)},
          {"BookmrkHeightMotherPopMnu", -1, "Bookmark Height",
           Numbered("BookmrkHeightPopMnu", 1,
                    {"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"})}}},
    };
    return defs;
}

// Index 0 counts as an array member, so FileLastFilesMnu becomes "FileLastFilesMnu(0)", while -1
// leaves a plain name such as "Exit_Mnu".
QString NameOf(const MenuDef& d)
{
    return d.index >= 0 ? ControlName(d.name, d.index) : QString::fromLatin1(d.name);
}

} // namespace

void MotherFrm::BuildMenus()
{
    // A std::function because the lambda calls itself for nested menus, for example Edit, then
    // Paste, then its items. It captures by reference and is used only during this call.
    std::function<void(QMenu*, const std::vector<MenuDef>&)> fill = [&](QMenu* menu, const std::vector<MenuDef>& items) {
        for (const MenuDef& d : items) {
            // A submenu is registered twice under one name: the QMenu for SubMenu, to pop it up or
            // fill it, and its action for MenuAction, to enable or hide its title.
            if (!d.items.empty()) {
                QMenu* sub = menu->addMenu(QString::fromLatin1(d.caption));
                sub->setObjectName(NameOf(d));
                sub->menuAction()->setObjectName(NameOf(d));
                menus_.insert(NameOf(d), sub);
                actions_.insert(NameOf(d), sub->menuAction());
                fill(sub, d.items);
                continue;
            }
            QAction* a = QLatin1String(d.caption) == QLatin1String("-") ? menu->addSeparator()
                                                                          : menu->addAction(QString::fromLatin1(d.caption));
            // Unnamed separators stay out of the table, where they would all share one empty key.
            if (!d.name)
                continue;
            a->setObjectName(NameOf(d));
            // Inserting an existing key replaces its value, so two entries with the same name
            // would leave the earlier action in the menu but out of reach of MenuAction.
            actions_.insert(NameOf(d), a);
            a->setCheckable(d.flags & Checkable);
            // Plain items start disabled unless flagged Available, until InstallCommand or a state
            // handler enables them. Separators keep Qt's default, enabled, which
            // FollowSubmenuStates has to allow for.
            if (!a->isSeparator())
                a->setEnabled(d.flags & Available);
        }
    };
    for (const MenuDef& top : MenuBarDefs()) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(top.caption));
        menu->setObjectName(NameOf(top));
        menu->menuAction()->setObjectName(NameOf(top));
        menus_.insert(NameOf(top), menu);
        actions_.insert(NameOf(top), menu->menuAction());
        fill(menu, top.items);
    }
    // Must come after the whole tree is filled, because it connects to the actions present now; an
    // item added to a submenu later would not affect that submenu's state.
    FollowSubmenuStates();

    // Going through close() runs closeEvent, so leaving by the menu saves the placement just as
    // the window's close button does.
    WireCommand(*this, QStringLiteral("Exit_Mnu"), [this] { close(); });
    WireCommand(*this, QStringLiteral("About_Menu"), [this] { ShowAboutBox(); });
}

// A submenu (not a top-level menu) is enabled while any of its items is.
void MotherFrm::FollowSubmenuStates()
{
    for (QMenu* sub : menus_) {
        // Top-level menus are children of the menu bar and are skipped, so their titles open even
        // when everything inside is disabled.
        if (qobject_cast<QMenuBar*>(sub->parent()))
            continue;
        auto refresh = [sub] {
            bool any = false;
            // Separators are enabled by default; counting them would keep a submenu such as the
            // volume "Change .." enabled with no usable item in it.
            for (QAction* a : sub->actions())
                any = any || (!a->isSeparator() && a->isEnabled());
            sub->menuAction()->setEnabled(any);
        };
        // The submenu is the connection's context, so the connections end when it is destroyed.
        for (QAction* a : sub->actions())
            connect(a, &QAction::enabledChanged, sub, refresh);
        // The hash gives no order, so an outer submenu may be refreshed before an inner one. That
        // still settles: the inner title is one of the outer menu's actions, and its change of
        // state triggers the outer refresh. "Enter Values" inside "Selection" is such a pair.
        refresh();
    }
}

void MotherFrm::ApplyLoadMenuStates()
{
    // setChecked emits toggled but not triggered, and WireCommand connects to triggered, so
    // setting these marks does not run the commands. The names are used without a null test and
    // must exist in the menu table.
    MenuAction(QStringLiteral("Undo_Mnu(3)"))->setChecked(UndoOptionON);
    // Only the title leaves the menu bar; the submenus under it remain available through SubMenu.
    MenuAction(QStringLiteral("PopMnu"))->setVisible(false);
    // No action group ties the two formats together, so both marks are set, as opposites: with
    // ShowHhmmss false, "Samples" is checked and "hh:mm:ss.ss" is not.
    MenuAction(QStringLiteral("DisplayToggleMnu(0)"))->setChecked(!ShowHhmmss);
    MenuAction(QStringLiteral("DisplayToggleMnu(1)"))->setChecked(ShowHhmmss);
    MenuAction(QStringLiteral("Bookmark_Show_Mnu"))->setChecked(BmVisible);
    // Enabled from BmVisible once its command is installed.
    MenuAction(QStringLiteral("Bookmark_ShowRem_Mnu"))->setEnabled(false);
    // The mark is kept while the item is disabled, so it already shows BmRemarkVis when the item
    // becomes enabled.
    MenuAction(QStringLiteral("Bookmark_ShowRem_Mnu"))->setChecked(BmRemarkVis);
    MenuAction(QStringLiteral("View_FreqScale_Mnu"))->setChecked(FrqScaleVisible);
    // These are the indexes the table defines. There is no MnuWebsite(2), and asking for it would
    // return a null pointer.
    for (int i : {0, 1, 3})
        MenuAction(ControlName("MnuWebsite", i))->setVisible(true);
    // Changes only the visible caption; the action is still found as About_Menu.
    MenuAction(QStringLiteral("About_Menu"))->setText(QStringLiteral("About Sonvera Wave Editor"));
}

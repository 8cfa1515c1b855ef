#pragma once
// The bookmark side file: reading and writing a document's bookmarks beside its
// audio file.

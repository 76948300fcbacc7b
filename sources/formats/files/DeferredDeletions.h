#pragma once
// Deleting what the deferred deletion list ("auto.qdl", BPathAutoList.cpp)
// names: the files the program made for others to read (dragged MIDI files,
// edited sample copies that no saved instrument keeps), which a drop target or
// the user may still have used while the program ran. The application runs it
// at start-up and at exit, on its main thread.

#include <filesystem>

// The folder of the program's own temporary files: the user's cache folder /
// "Tessaro". Empty when the cache folder is unknown.
std::filesystem::path GetProgramTemporaryFolder();

// Deletes what the list names, the later of two entries first: files (kind 0),
// then folders with their contents (kind 1), then folders that are empty
// (kind 2); other kinds are read and ignored. Each path that is gone afterwards
// leaves the list at once. The list itself goes when nothing failed, or always
// with `deleteList`; a list with a wrong header is thus dropped unread.
//
// Only what the program can have made is touched, so that a damaged list
// never costs the user a file: a listed file goes when it is a WAV or MIDI
// file or lies in the program's temporary folder, a folder only inside that
// folder; anything else, and a record of a damaged tail, is left alone (the
// record leaves the list). Savers take the samples they keep off the list
// (PatchSaver), so a saved edit stays.
//
// While another process of the program runs, nothing is deleted: its edited
// copies and dragged files are still in use. The call with `deleteList` (the
// start-up's) marks this process as running until the next call without it
// (the exit's).
void ProcessDeferredDeletions(bool deleteList);

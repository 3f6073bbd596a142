#pragma once
// A mode of the seam for the proofs of write order: what a power cut could leave of the files
// written since it was started. The device is sure to hold a file as its last flush left it; each
// write and cut made since may or may not have reached it, each on its own, so that a later one
// can be there while an earlier one is not (the device reorders what it has not flushed). A file
// created, or renamed into a name, since its folder was last flushed may not be under that name.
// crash() puts the files into one such state, chosen by the test, as the next start would find
// them.
//
// Only what goes through BinaryFile and renameFile is followed, files known by their identity (as
// each handle had it when it was opened) and put back through the path they were last opened
// under, or renamed to since. Meant for tests on small files: the first write into a file after
// its flush keeps a copy of the whole file. Unstarted, it costs one relaxed load per write, cut,
// flush, open and rename.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex::platform::seam::unflushed {

// Starts following the files written from now on, forgetting what was followed before. Each
// write request is split into pieces of unitBytes (at file positions that are multiples of it),
// each of which reaches the device or not on its own; 0 keeps each request whole.
void start(std::size_t unitBytes = 0);
// Stops, and forgets.
void stop();

// A write or cut not yet flushed.
struct Pending {
    std::string path;           // the file, as it was opened
    std::uint64_t position = 0; // where the write begins; for a cut, the new length
    std::uint64_t length = 0;   // bytes written; 0 for a cut
    bool cut = false;
    std::size_t order = 0; // its place among all the pending writes and cuts, from 0
};
// Every file's, in the order they were made.
std::vector<Pending> pending();

// A name that a file took since its folder was last flushed: created there, or renamed into it
// (from `from`).
struct NewName {
    std::string path;
    std::string from; // empty for a creation
};
std::vector<NewName> newNames();

// Puts every followed file as a power cut now could leave it: what its last flush made sure of,
// then each pending write or cut for which keep() is true, in their order. A new name for which
// keepName() is false is undone: a created file removed, a renamed one given back its old name.
// Then follows on from that state as if everything had been flushed. False (last error set) when
// a file could not be put back.
bool crash(const std::function<bool(const Pending&)>& keep,
           const std::function<bool(const NewName&)>& keepName = nullptr);

// What the file layer tells it. Internal to the platform layer.
namespace hooks {
bool following();
void opened(std::intptr_t handle, const std::string& path, bool created);
// Before a write or a cut of the file: the copy of what its last flush left.
void changing(std::intptr_t handle, const std::string& path);
void wrote(std::intptr_t handle, std::uint64_t position, const void* bytes, std::size_t n);
void cut(std::intptr_t handle, std::uint64_t length);
void flushed(std::intptr_t handle);
void renamed(const std::string& from, const std::string& to);
// A second name given to a file: undone, it goes as a created file's does.
void linked(const std::string& to);
void folderFlushed(const std::string& folder);
} // namespace hooks

} // namespace korvex::platform::seam::unflushed

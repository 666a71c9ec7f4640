// ISO 9660 discs of the emulated PC: an image file (with, optionally, the
// GNU ddrescue mapfile of its rescue) or an optical drive, read through
// libiso9660 and libcdio, shown as DOS shows a disc through its CD-ROM
// extension.
//
// What the program sees:
// - the primary volume descriptor's tree (no Joliet, no Rock Ridge), each
//   directory's entries in the order its records stand on the disc, "." and
//   ".." only where its records hold them;
// - names as the redirector gives them (EmuIsoDosName): the ";1" version and
//   a trailing dot dropped, upper case, the part before the first dot cut to
//   8 characters and the part after it (up to a further dot) to 3. Both the
//   cut name and the full one open, since DOS cuts the components of a path
//   it is given the same way; of two records whose cut names are the same,
//   the first is the one that opens (the later one is noted: Shadowed);
// - sizes from the records, the directory flag, the existence flag as the
//   hidden attribute, files read-only; associated-file records are not
//   shown; the records of a multi-extent file are one file, its size the
//   sum of theirs up to 4 GiB - 1, read extent after extent;
// - the volume label: the first 11 characters of the primary volume
//   descriptor's volume identifier, trailing blanks dropped, its case kept.
//
// Damage, as a real drive answers it: a sector that cannot be read (the
// drive's read error, or one outside the mapfile's finished blocks) fails the
// DOS read that needs it with 21 (15h), with no critical error; a directory
// whose first sector cannot be read lists no entry at all, not even "." (its
// entries up to the first unreadable sector otherwise); a disc whose primary
// volume descriptor cannot be read is a drive without a readable disc: every
// call on it fails with critical error 2 (not ready), and so does every call
// after a drive's disc was taken out. Only the sectors a call needs are
// read: a directory when it is first listed or looked into, a file's sectors
// when they are read. A drive's sectors come through the drive reader
// (platform/discs/drive_reader.h), each answering for itself.
//
// What DOS cannot say is noted on the disc for the runner (EmuDisc::Note):
// every malformed or unreadable structure of a directory, named with where
// it lies (Malformed, Unreadable), files of 4 GiB or more (Oversized), the
// sector of each failed read, a missing disc (NoDisc). No memory is sized by
// a number on the disc: sizes are cut to the disc's sectors and a directory
// is read a chunk at a time; a directory whose extent another one has
// already is a loop, and lists nothing.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <string>
#include <memory>
#include "platform/emu/emu_pc.h"

struct DriveCalls;

// Makes drive `letter` a CD-ROM drive over `path`: an ISO 9660 image file or
// an optical drive's block device (any other block device, a loop device or
// a memory stick, is read as an image). mapfile (empty: none) goes with an
// image file only. False with a one-line reason when it cannot serve. A drive
// without a disc, or a disc whose volume descriptor cannot be read, is served
// as a drive that is not ready, with a NoDisc note saying why.
bool EmuIsoDrive(EmuPc& pc, char letter, const std::string& path, const std::string& mapfile,
                 std::string* error);
// EmuIsoDrive for the block device at path, its kernel calls through calls
// (a test's fake drive).
bool EmuIsoDeviceDrive(EmuPc& pc, char letter, const std::string& path,
                       std::shared_ptr<DriveCalls> calls, std::string* error);

// The volume label of the disc in an image file or a block device, read as
// EmuIsoDrive reads it and as the drive shows it: false when no volume
// descriptor can be read.
bool EmuIsoLabel(const std::string& path, std::string* label);

// The DOS name of a directory record's file identifier; empty when DOS would
// show none.
std::string EmuIsoDosName(const char* identifier, size_t length);

// Internal to platform/emu. Lists directory node dir from its records (once).
void EmuIsoList(EmuDisc& disc, int32_t dir);
// Reads count bytes of file node from offset pos: 0, or 21 when a sector the
// read needs cannot be read (nothing is then given), 152 when the drive's disc
// is gone.
uint16_t EmuIsoRead(EmuDisc& disc, int32_t node, uint32_t pos, uint8_t* dst, uint32_t count);
// The drive's disc was found gone in DOS call `function`: a NoDisc note, and
// from now on every call fails as on a drive without a disc; the call's
// result (critical error 2).
uint16_t EmuIsoDiscGone(EmuPc& pc, EmuDisc& disc, uint8_t function);

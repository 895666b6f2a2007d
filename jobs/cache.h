// Upkeep of the cache folder of downloads and edits.
//
// Called at start-up and after every download. The cache is shared by all
// windows of the user, and which files another window is editing or
// transferring is not known here, so the upkeep runs only while no other
// client runs, and never waits for one that is starting up just then: it is
// then simply left for the next time.
#pragma once

#include <cstdint>

struct Состояние;

// Most the cache keeps: 2 GiB, and nothing older than 30 days.
constexpr int64_t ПРЕДЕЛ_КЭША = int64_t{2} << 30;
constexpr int64_t СРОК_КЭША = int64_t{30} * 24 * 3600;

// Removes the ".part" files of transfers that never finished, then the files
// older than СРОК_КЭША, then the oldest until the cache holds at most
// ПРЕДЕЛ_КЭША bytes. Never removes the file open in the editor, the one
// being downloaded or just downloaded, or any ".save" file (an edit not yet
// saved may live there).
void прибрать_кэш(const Состояние& состояние);

#pragma once
// The name rules of each closed format, side by side. They share the scan (printable runs
// ended by a NUL) and the first character (an ASCII letter or '_'); they differ in the
// characters a name may hold, in whether every dotted part must start like a name, in the
// words that mark tool and file names, and, for SHM, in how its strings end.
#include <string_view>

#include "readers/names/harvest.hpp"

namespace wavesift::names {

// The runs FSDB, VPD and WLF take names from: a visible first byte, printable up to a NUL.
inline constexpr RunRule kNameRuns{};

// VPD section heads are told apart by the strings in them, which may open with a space.
inline constexpr RunRule kVpdHeadStrings{.first_min = kRunStartSpace};

// SHM design records: a string runs from a printable byte to the next NUL or the end of its
// window, over any bytes, and counts only as valid UTF-8.
inline constexpr RunRule kShmStrings{.first_min = kRunStartSpace,
                                     .body = RunRule::Body::AnyButNul,
                                     .at_range_end = RunRule::AtRangeEnd::Keep,
                                     .utf8_only = true};

// FSDB name tables also list the simulator's files and directories.
inline constexpr std::string_view kFsdbToolWords[] = {".log", ".tcl", ".fsdb",
                                                      "simv", "csrc", "daidir"};
inline constexpr ByteSet kFsdbNameChars = ByteSet::letters_digits_and("$.:[]_");

inline constexpr IdentifierRule kFsdbNames{
    .allowed = kFsdbNameChars, .segments_start_like_names = true, .excluded_words = kFsdbToolWords};

// Names recovered from the end of an FSDB file: the characters alone decide.
inline constexpr IdentifierRule kFsdbTailNames{.allowed = kFsdbNameChars};

// VPD and WLF share one rule: at least two characters, any but / { ( and @.
inline constexpr IdentifierRule kVpdWlfNames{
    .min_length = 2, .allowed = ByteSet::all_but("/{(@"), .segments_start_like_names = true};

inline constexpr IdentifierRule kShmNames{.allowed = ByteSet::letters_digits_and("$().[]_")};

} // namespace wavesift::names

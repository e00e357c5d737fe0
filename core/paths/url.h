#pragma once
// URLs into the update folder.

#include <string>
#include <string_view>

namespace runegate {

// An absolute reference ("http://" or "https://", exact case) is returned unchanged;
// otherwise base, a "/" if base does not end in one, and each "/"-separated segment of
// reference escaped by escapeSeg. Nothing else is normalised.
std::string JoinURL(std::string_view base, std::string_view reference);

// Percent-encoding of one path segment: A-Z a-z 0-9 and "-._~" stay, every other byte
// becomes "%" and two upper-case hexadecimal digits.
std::string escapeSeg(std::string_view segment);

// The query that names one version of a file: "?h=" and the first 12 characters of its
// SHA-256 (escaped). A cache that keys on the address then can't answer a new manifest with
// an old copy; static servers ignore the query.
std::string versionQuery(std::string_view hash);

}  // namespace runegate

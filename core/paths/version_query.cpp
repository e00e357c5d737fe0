/*
 * Builds a file's version query; a hash under 12 characters goes in whole.
 */
#include "core/paths/url.h"

namespace runegate {

std::string versionQuery(std::string_view hash) { return "?h=" + escapeSeg(hash.substr(0, 12)); }

}  // namespace runegate

/*
 * Lends spare connections without a lock, fewer than asked when short.
 */
#include "core/engine/fetch/connection_share.h"

#include <algorithm>

namespace runegate {

unsigned ConnectionShare::borrow(unsigned most) {
    unsigned have = spare_.load();
    unsigned take = 0;
    // A failed exchange reloads have, so take is worked out afresh.
    do {
        take = std::min(have, most);
    } while (take > 0 && !spare_.compare_exchange_weak(have, have - take));
    return take;
}

}  // namespace runegate

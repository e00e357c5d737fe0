/*
 * Splits the body of a range request into the gzip members of a run and stages the chunks wanted
 * from them. The body has no marks between members, so the index's member lengths alone tell where
 * each ends, and members must be read in order, unwanted ones included. A chunk reaches staging
 * only after its length and hash match the index.
 */
#include "core/engine/fetch/pack_members.h"

#include "core/platform/gunzip.h"
#include "core/platform/limit_reader.h"
#include "core/platform/sha256.h"

namespace runegate {

namespace {

constexpr const char* badMember = "a member of the pack does not hold its chunk";

// One member's chunk, inflated to at most its length and checked against its hash.
Result<std::string> inflateMember(Reader& member, const PackChunk& chunk) {
    auto gz = openGunzip(member);
    if (!gz) return fail(gz.error());
    // The spare byte exposes a member that inflates to too much: for a 4-byte chunk the buffer
    // holds 5, so got becomes 5 and the check below fails without inflating the rest.
    std::string out(std::size_t{chunk.length} + 1, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        auto n = (*gz)->read(std::span(out).subspan(got));
        if (!n) return fail(n.error());
        if (*n == 0) break;
        got += *n;
    }
    out.resize(got);
    Sha256 sha;
    sha.update(out);
    if (got != chunk.length || sha.hex() != chunk.hash) return fail(badMember);
    return out;
}

// Reads what is left of a member that is not needed; fails when the body ends first.
Status skipMember(Reader& member, std::int64_t size) {
    char buffer[16384];
    std::int64_t got = 0;
    for (;;) {
        auto n = member.read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        got += static_cast<std::int64_t>(*n);
    }
    // The limit ends the reading at size at the latest, so a smaller count means that the body
    // broke off.
    if (got != size) return fail(badMember);
    return {};
}

}  // namespace

Status stageRun(Reader& body, const std::vector<PackChunk>& chunks, const MemberRun& run,
                const std::vector<bool>& wanted, ChunkStaging& staging) {
    for (std::size_t i = run.first; i < run.last; ++i) {
        // The limit keeps the reading of one member from running into the next.
        LimitReader member(body, chunks[i].member);
        if (!wanted[i]) {
            if (auto ok = skipMember(member, chunks[i].member); !ok) return ok;
            continue;
        }
        auto chunk = inflateMember(member, chunks[i]);
        if (!chunk) return fail(chunk.error());
        if (!staging.keep(chunks[i], *chunk)) return fail("no room to stage a chunk");
    }
    return {};
}

}  // namespace runegate

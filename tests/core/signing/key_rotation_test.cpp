#include <gtest/gtest.h>

#include <limits>

#include "core/signing/key_rotation.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_store.h"

namespace runegate {
namespace {

constexpr std::int64_t now = 1800000000;  // 2027-01-15
constexpr std::int64_t later = now + 28 * 86400;
const std::string address = "https://example.com/update/";

// The operator's old key A, its new key B, and an attacker's X; a record that trusts A.
class KeyRotationTest : public ::testing::Test {
protected:
    P256KeyPair a = *generateP256(), b = *generateP256(), x = *generateP256();
    TrustState state;

    void SetUp() override { state.keys[address] = a.point; }

    std::string statement(const P256KeyPair& by, const P256KeyPair& names, std::int64_t serial = 50,
                          std::int64_t expires = later) {
        return *makeSigned(by, rotationKind, serial, expires, rotationPayload(names.point));
    }
    std::string manifest(const P256KeyPair& by, std::int64_t serial) {
        return *makeSigned(by, "manifest", serial, later, "{\"files\":[]}\n");
    }
};

// Once a record followed the rotation away from A, A counts for nothing there, pinned or
// not: neither its documents nor its statements, however high their serials.
TEST_F(KeyRotationTest, FollowingRetiresTheOldKeyPinnedOrNot) {
    const P256Point pinned[] = {a.point};
    ASSERT_TRUE(followRotation(state, address, statement(a, b), pinned, b.point, now));
    EXPECT_TRUE(isRetired(state, address, a.point));
    EXPECT_FALSE(isRetired(state, address, b.point));
    EXPECT_FALSE(isRetired(state, "https://example.com/other/", a.point));
    // The retirement is kept in the file and read back.
    auto reread = decodeTrust(encodeTrust(state));
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, state);

    const P256Point pinsAndNew[] = {a.point, b.point};
    const TrustState followed = state;
    auto old = acceptSigned(manifest(a, 900), pinsAndNew, "manifest", state, address, now);
    ASSERT_FALSE(old);
    EXPECT_TRUE(old.error().is(errRefused()));
    EXPECT_EQ(old.error().text(), "signed with a key retired by the folder's key rotation");
    auto toAttacker = followRotation(state, address, statement(a, x, 900), pinsAndNew, x.point, now);
    ASSERT_FALSE(toAttacker);
    EXPECT_EQ(toAttacker.error().text(), "signed with a key retired by the folder's key rotation");
    EXPECT_EQ(state, followed);
    EXPECT_TRUE(acceptSigned(manifest(b, 51), pinsAndNew, "manifest", state, address, now));
}

TEST_F(KeyRotationTest, AStatementThatDoesntPassChangesNothing) {
    TrustState retiredX = state;
    retiredX.retired[{address, x.point}] = AcceptedSerial{1, "", later};
    struct Row {
        const char* name;
        TrustState before;
        std::string statement;
        const P256KeyPair* newKey;
        std::string refusal;
    };
    const Row rows[] = {
        {"signed by a key not trusted", state, statement(x, b), &b, "signed with an unknown key"},
        {"naming another key than the document's", state, statement(a, x), &b, "signed with an unknown key"},
        {"expired", state, statement(a, b, 50, now - 1), &b, "the update has expired"},
        {"a manifest in its place", state, manifest(a, 50), &b, "signature missing or damaged"},
        {"naming no key", state, *makeSigned(a, rotationKind, 50, later, "nonsense\n"), &b,
         "key rotation statement damaged"},
        {"back to a retired key", retiredX, statement(a, x), &x, "signed with a key retired by the folder's key rotation"},
    };
    const P256Point trusted[] = {a.point};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrustState s = row.before;
        auto followed = followRotation(s, address, row.statement, trusted, row.newKey->point, now);
        ASSERT_FALSE(followed);
        EXPECT_TRUE(followed.error().is(errRefused()));
        EXPECT_EQ(followed.error().text(), row.refusal);
        EXPECT_EQ(s, row.before);
    }
}

// The serials start again at the statement's, up or down: the old key's serial, signed too
// high, holds no longer, while documents of the new key older than the statement stay refused.
TEST_F(KeyRotationTest, TheSerialsStartAgainAtTheStatements) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    state.serials[{address, "manifest"}] = AcceptedSerial{top, std::string(64, 'a'), later};
    state.serials[{address, "news"}] = AcceptedSerial{40, std::string(64, 'b'), later};
    const P256Point trusted[] = {a.point, b.point};
    ASSERT_TRUE(followRotation(state, address, statement(a, b, 50), trusted, b.point, now));
    for (const char* kind : {"manifest", "news"}) {
        SCOPED_TRACE(kind);
        TrustState s = state;
        auto doc = [&](std::int64_t serial) { return *makeSigned(b, kind, serial, later, "[]\n"); };
        auto older = acceptSigned(doc(49), trusted, kind, s, address, now);
        ASSERT_FALSE(older);
        EXPECT_EQ(older.error().text(), "older than an update already accepted");
        auto same = acceptSigned(doc(50), trusted, kind, s, address, now);
        EXPECT_TRUE(same) << same.error().text();
    }
}

}  // namespace
}  // namespace runegate

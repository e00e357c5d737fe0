/*
 * Gives each item of a news list the folder's channel, or refuses the list. When the folder has a
 * channel, newsForChannel parses the text and hands the items one by one to bind, which drops
 * their own channel members if they agree and adds a single one back; the first refusal ends the
 * run with no output.
 */
#include "tools/mkupdate/news_channel.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace runegate::mkupdate {

namespace {

using Json = nlohmann::ordered_json;

// Launchers match member names without regard to letter case.
bool isChannelMember(const std::string& name) {
    return std::ranges::equal(name, std::string_view("channel"),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// item with "channel": channel as its one channel member.
Status bind(Json& item, const std::string& channel, std::size_t index) {
    if (item.is_null()) item = Json::object();
    if (!item.is_object()) return fail("item " + std::to_string(index + 1) + " is not an object");
    // erase returns the iterator after the removed member, so only a kept member is stepped over
    // by hand. An item with both "Channel" and "CHANNEL" loses the two.
    for (auto member = item.begin(); member != item.end();) {
        if (!isChannelMember(member.key())) {
            ++member;
            continue;
        }
        // A value that is no string is unequal too, so a channel of 5 fails.
        if (member.value() != channel)
            return fail("item " + std::to_string(index + 1) + " names another channel than the folder's \"" + channel + "\"");
        member = item.erase(member);
    }
    item["channel"] = channel;
    return {};
}

}  // namespace

Result<std::string> newsForChannel(std::string_view news, const std::string& channel) {
    if (channel.empty()) return std::string(news);  // a folder on no channel: any launcher takes its news
    Json list = Json::parse(news, nullptr, false);
    if (list.is_discarded()) return fail("not JSON");
    // A bare null passes through byte for byte, while a list is written anew without its
    // whitespace.
    if (list.is_null()) return std::string(news);
    if (!list.is_array()) return fail("not a list of news items");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto bound = bind(list[i], channel, i); !bound) return fail(bound.error());
    }
    return list.dump() + "\n";
}

}  // namespace runegate::mkupdate

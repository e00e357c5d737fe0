// Decoding the news list straight from the response body, one parser event at a time.

#include "core/json/json_record.h"
#include "core/json/json_sax.h"
#include "core/documents/manifest.h"

namespace runegate {

namespace {

using json::Take;
using json::Type;
using json::Value;

constexpr json::Member<NewsItem> kItemMembers[] = {
    json::textMember("date", &NewsItem::Date),
    json::textMember("title", &NewsItem::Title),
    json::textMember("text", &NewsItem::Text),
    json::textMember("channel", &NewsItem::Channel),
};

// Turns parser events into news items, with where_ telling which level the next value belongs to.
// For [null,{"title":"A"}] it goes from Top to List, adds an empty item for the null, adds a
// second for the object and moves to Item, stores "A" there, and returns to Top through two calls
// of end.
class NewsDecoder {
public:
    explicit NewsDecoder(std::vector<NewsItem>& out) : out_(out) {}

    const std::string& error() const { return error_; }

    Take key(std::string_view name) {
        // Names are looked up only inside an item, and those not in kItemMembers are skipped, so a
        // news list may carry further members without failing.
        if (where_ != Where::Item) return Take::Skip;
        std::optional<json::Slot> slot = json::findSlot(kItemMembers, out_.back(), name);
        if (!slot) return Take::Skip;
        // The slot is found anew for each known key in the newest item; value then writes through
        // it.
        slot_ = *slot;
        return Take::Enter;
    }

    Take value(const Value& v) {
        switch (where_) {
        case Where::Top:
            if (v.type == Type::Null) return Take::Enter;  // no news
            if (v.type != Type::Array) return failWith(json::typeError(v, "news list"));
            where_ = Where::List;
            return Take::Enter;
        case Where::List:
            if (v.type != Type::Null && v.type != Type::Object) return failWith(json::typeError(v, "news item"));
            out_.emplace_back();  // null stands for an item with every field empty
            // A null item has nothing inside, so the level stays at List and the next value starts
            // another item.
            if (v.type == Type::Object) where_ = Where::Item;
            return Take::Enter;
        case Where::Item:
            if (json::put(slot_, v)) return Take::Enter;
            return failWith(json::slotError(slot_, v));
        }
        return Take::Fail;
    }

    void end() { where_ = where_ == Where::Item ? Where::List : Where::Top; }

private:
    enum class Where { Top, List, Item };

    Take failWith(std::string text) {
        error_ = std::move(text);
        return Take::Fail;
    }

    std::vector<NewsItem>& out_;
    Where where_ = Where::Top;
    json::Slot slot_;
    std::string error_;
};

}  // namespace

Result<std::vector<NewsItem>> decodeNews(Reader& body) {
    std::vector<NewsItem> items;
    NewsDecoder decoder(items);
    // On failure the items gathered so far are dropped and only the error is returned.
    if (Status status = json::parseStream(body, decoder); !status) return fail(status.error());
    return items;
}

}  // namespace runegate

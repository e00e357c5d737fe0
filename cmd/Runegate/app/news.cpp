/*
 * Fetches the news through the engine, which must exist by then, and posts either the list or a
 * message.
 */
#include "cmd/Runegate/app/news.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"

namespace runegate {

void loadNews() {
    auto news = launcher.engine->FetchNews(Context::background(), launcher.settings.get().NewsURL);
    if (!news || news->empty()) {
        postChange([](UiState& s) { s.newsMessage = "No news yet."; }, true);
        return;
    }
    // The change owns the list, so it outlives this function.
    postChange(
        [items = std::move(*news)](UiState& s) {
            s.news = items;
            s.newsMessage.clear();
        },
        true);
}

}  // namespace runegate

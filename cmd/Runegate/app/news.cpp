#include "cmd/Runegate/app/news.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"

namespace runegate {

void loadNews() {
    std::string address;
    {
        std::lock_guard lock(uiState.mu);
        address = uiState.settings.NewsURL;
    }
    auto news = launcher.engine->FetchNews(Context::background(), address);
    {
        std::lock_guard lock(uiState.mu);
        if (!news || news->empty()) {
            uiState.newsMessage = "No news yet.";
        } else {
            uiState.news = std::move(*news);
            uiState.newsMessage.clear();
        }
    }
    refresh(true);
}

}  // namespace runegate

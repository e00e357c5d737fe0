#pragma once
// The news panel's content, fetched once per process by the first update run.

namespace runegate {

// Fetches the news list once; "No news yet." when there is none or it can't be had.
void loadNews();

}  // namespace runegate

// A launcher build that ends as soon as it starts, before any window: a missing DLL or a
// start-up check that gives up look so to the launcher that started it.

int main() { return 3; }

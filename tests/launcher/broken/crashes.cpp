// A launcher build that crashes at start: it writes through a null pointer (read from a
// volatile, so that the compiler can't see it coming and put something else there).

int main() {
    int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

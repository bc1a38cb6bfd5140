#include <cstdio>
int main() { std::puts("fireline"); return 0; }

#include <cstdio>
int main() { std::puts("wmfslice"); return 0; }

// Entry point. Placeholder.
int main() { return 0; }

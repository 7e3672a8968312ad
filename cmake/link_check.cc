// Linked with every object of one layer and only the layers below it, so
// that a call upward or sideways fails to link. Never run.
int main() { return 0; }

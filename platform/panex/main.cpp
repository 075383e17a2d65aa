// Placeholder until the pane server stand-in lands.
int main() { return 0; }

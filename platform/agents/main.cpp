// Placeholder until the fixture agent lands.
int main() { return 0; }

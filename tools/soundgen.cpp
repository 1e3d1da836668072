// Placeholder until the synthesiser lands: writes nothing.
int main() { return 0; }

// Start-up, main loop and shutdown (being built).
int main() { return 0; }

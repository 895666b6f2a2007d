// The client's entry point: the whole program is `главная` (app/main_loop.h).
// Command-line arguments are ignored; the client takes no options.
#include "app/main_loop.h"

int main() { return главная(); }

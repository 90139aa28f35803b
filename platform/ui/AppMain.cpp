// The program's entry point belongs to the dialog layer.
#include "platform/ui/AppEntry.h"

int main(int argc, char* argv[]) { return AfxWinMain(argc, argv); }

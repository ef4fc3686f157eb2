// A DLL that the platform tests put beside their program under a name of a library that the
// system folder does not have: what a DLL-planting attack leaves in a user's download folder.
#include "platform/Win.h"

extern "C" __declspec(dllexport) int OrbuPlantedMarker() { return 0x0b5e55ed; }

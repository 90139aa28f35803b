#include "app/Quorvex.h"

// System metrics: icon sizes and the screen's size.
#pragma once

int GetSystemMetrics(int nIndex);

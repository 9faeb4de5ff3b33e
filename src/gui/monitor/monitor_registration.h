#pragma once
// Makes the hosts view's Monitor command open TFormDeviceInfo (called once at start-up, and by
// tests that open monitors from the hosts view).

void RegisterDeviceMonitor();

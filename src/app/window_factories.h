#pragma once
// Registers the factories through which the frame window creates its child windows.

void RegisterWindowFactories();

#include "window_factories.h"

#include "gui/app/form_main.h"

void RegisterWindowFactories() {
    // The hosts view registers here: TFormMain::SetHostsViewFactory(...).
}

#pragma once
// The hosts view's "Roll Out Firmware..." (Host menu, pop-up menu and tool bar): the selected
// rows, all of one product type, in a Roll Out Firmware window (an MDI child of the frame).
// A selection of more than one type is refused with a box naming the types.

#include <functional>

class TDialogServices;
class TEventStation;
class TFormList;
class TFormRollout;

// `events`: the station's events when the view has them (else null).
void InstallRolloutAction(TFormList& view, TDialogServices& services,
                          std::function<TEventStation*()> events);

// What the action does, also for tests: the window, or null when the selection was refused
// (a box said why) or empty.
TFormRollout* OpenRollout(TFormList& view, TDialogServices& services, TEventStation* events);

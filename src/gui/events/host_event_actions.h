#pragma once
// What the hosts view offers for events, added to its "H&ost" menu and its pop-up menu: watch
// the link quality of the selected bridges and WEBs in the background, and mute or unmute the
// selected hosts for a period (maintenance).

class TDialogServices;
class TEventStation;
class TFormList;

void InstallHostEventActions(TFormList& view, TEventStation& station, TDialogServices& services);

#pragma once
// The widget page of each page form class of the dialog tables (core/config/cfg_dialogs.h).
//
// Adding a page: its core model (a TCfgPageModel, with its factory in the dialog table), its
// widget page (a TFormCfgChild whose constructor takes the model and calls InitPage, which
// builds the controls and binds them by key), and one line in the table of cfg_page_forms.cpp
// naming the form class. A form class without a line gets an empty placeholder page.

#include "core/hosts/device_info.h"

#include <QString>
#include <functional>

class QWidget;
class TCfgPageModel;
class TFormCfgChild;

// Creates the page embedded in `sheet` of `dialog` over `model` (SharesManager true: the
// dialog assigns its manager afterwards).
using TCfgPageFormFactory = std::function<TFormCfgChild*(
    QWidget* dialog, const TDeviceInfo& hostInfo, QWidget* sheet, TCfgPageModel& model)>;

// The registered form classes.
bool HasCfgPageForm(const QString& formClass);
// The page of `formClass`, or a placeholder page. Throws std::logic_error when the model is
// not the kind the page is built for.
TFormCfgChild* CreateCfgPageForm(const QString& formClass, QWidget* dialog,
                                 const TDeviceInfo& hostInfo, QWidget* sheet, TCfgPageModel& model);

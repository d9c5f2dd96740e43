#pragma once
// The styled look of every standard control in one include: the styled button, check box, radio
// button, scroll bar and speed button, whose unit starts fill the allocation hooks of the standard
// controls (ALLOCFRAMEBUTTON and its siblings). The toolkit's library keeps every unit in the link,
// so a program that links the toolkit has all five hooks filled once the unit starts have run;
// code that makes controls through the hooks includes this to say that it relies on them.

#include "toolkit/qxStdFrameControls.h"
#include "toolkit/qxStyledButton.h"
#include "toolkit/qxStyledCheckBox.h"
#include "toolkit/qxStyledControls.h"
#include "toolkit/qxStyledRadioButton.h"
#include "toolkit/qxStyledScrollBar.h"
#include "toolkit/qxStyledSpeedButton.h"

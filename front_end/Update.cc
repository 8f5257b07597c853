#include "front_end/Update.h"

#include "front_end/ConstValue.h"
#include "front_end/DirSel.h"
#include "front_end/EndDialog.h"

namespace front_end {

int RunUpdate(platform::FrontPlatform platform) {
  platform.ui.SetTitle(kApplicationTitle);
  TForm1 form1(platform);
  TEndForm end_form(platform.ui);
  form1.SetEndForm(end_form);
  platform.ui.Run();
  return 0;
}

}  // namespace front_end

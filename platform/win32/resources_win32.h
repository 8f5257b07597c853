// Modules and resources over the Win32 calls.
#pragma once

#include "platform/resources.h"

namespace platform {

class Win32Resources : public Resources {
 public:
  std::optional<ModuleHandle> LoadDataModule(TextView path) override;
  std::optional<ResourceView> Lock(ModuleHandle module, TextView type, TextView name) override;
  void Release(const ResourceView& view) override;
  void Free(ModuleHandle module) override;
  std::uint32_t LastError() override;

 private:
  // Written only when LoadDataModule or Lock fails; a later success leaves the old code standing,
  // so it means something only right after a failure.
  std::uint32_t last_error_ = 0;
};

}  // namespace platform

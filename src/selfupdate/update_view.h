#pragma once
// The program update's progress card as the update manager sees it. The manager renders every
// change into an UpdateViewModel (every text decided there) and hands the card the whole model
// to draw; interface thread only.

#include "selfupdate/update_view_model.h"

namespace varnel::selfupdate {

class UpdateView {
  public:
    virtual ~UpdateView() = default;
    virtual void show_update(const UpdateViewModel& model) = 0;
};

}  // namespace varnel::selfupdate

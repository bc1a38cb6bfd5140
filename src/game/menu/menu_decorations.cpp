/*
 * Holds three independent scripts for menu panels: a star rating, a looping shine made of tweens
 * that restart themselves, and a sprite copy. RateUs passes its state through the stored rating:
 * ActivateStars writes it, and onFrame turns it into lit, locked stars. The shine keeps itself
 * going from its completion callback.
 */
#include "game/menu/menu_decorations.h"

#include "game/shell/keys.h"
#include "platform/tween.h"

namespace fl {

FL_REGISTER(RateUs) {
  r.field("stars", &RateUs::stars);
  r.field("storePageLink", &RateUs::storePageLink);
  r.method("ActivateStars", &RateUs::ActivateStars);
  r.method("Close", &RateUs::Close);
}

FL_REGISTER(btnShine) {
  r.field("shine", &btnShine::shine);
  r.field("offset", &btnShine::offset);
  r.field("speed", &btnShine::speed);
  r.field("minDelay", &btnShine::minDelay);
  r.field("maxDelay", &btnShine::maxDelay);
}

FL_REGISTER(imageswitch) {
  r.field("image", &imageswitch::image);
  r.field("changeImage", &imageswitch::changeImage);
  r.method("OnClick", &imageswitch::OnClick);
}

namespace {

SceneObject* litPicture(Image& star) {
  Transform& t = star.gameObject().transform();
  return t.childCount() > 0 ? &t.child(0)->gameObject() : nullptr;
}

}  // namespace

void RateUs::onFrame() {
  const int given = keys::Ratings.read(prefs());
  // A stored value outside 1 to 5 leaves the stars as they are. With 3, stars 0 to 2 are lit and
  // locked.
  if (given < 1 || given > MaxStars) return;
  for (int i = 0; i < given && i < static_cast<int>(stars.size()); ++i) {
    Image* star = stars[static_cast<size_t>(i)].get();
    if (!star) continue;
    star->raycastTarget = false;
    if (Button* b = star->gameObject().getComponent<Button>()) b->interactable = false;
    if (SceneObject* lit = litPicture(*star)) lit->setActive(true);
  }
}

void RateUs::ActivateStars(int num) {
  // All pictures go out first; the next onFrame lights the stored number again.
  for (const Ref<Image>& s : stars)
    if (Image* star = s.get())
      if (SceneObject* lit = litPicture(*star)) lit->setActive(false);
  keys::Ratings.write(prefs(), num);
  if (num == MaxStars) device().openURL(storePageLink);
}

void btnShine::onFirstFrame() { sweep(); }

void btnShine::sweep() {
  SceneObject* s = shine.get();
  if (!s) return;
  const bool onRect = s->getComponent<UiRect>() != nullptr;
  TweenHandle h = onRect ? Tween::moveAnchored(*s, TweenAxis::X, offset, speed)
                         : Tween::moveLocal(*s, TweenAxis::X, offset, speed);
  // The callback holds a Ref and checks it on completion, so a button or strip that is gone ends
  // the chain.
  Ref<btnShine> self = this;
  h.setEase(Ease::Linear).setDelay(device().random.range(minDelay, maxDelay)).setOnComplete([self] {
    btnShine* me = self.get();
    SceneObject* strip = me ? me->shine.get() : nullptr;
    if (!strip) return;
    ++me->sweeps_;
    // With an offset of 200 each later sweep runs from -200 to 200; the first starts where the
    // strip was placed.
    if (UiRect* r = strip->getComponent<UiRect>()) {
      r->setAnchoredPosition({-me->offset, r->anchoredPosition().y});
    } else {
      Vec3 p = strip->transform().localPosition();
      p.x = -me->offset;
      strip->transform().setLocalPosition(p);
    }
    me->sweep();
  });
}

void imageswitch::OnClick() {
  if (Image* i = image.get())
    if (Image* c = changeImage.get()) i->sprite = c->sprite;
}

}  // namespace fl

// Reading the steps that change a run's conditions (scenario.h: the set forms beside fields, ADS).
#include "platform/class_data.h"
#include "scenario_read.h"

namespace fl::app::read {

// Reads the parts of a step that change a run's conditions and fills in the Step it is given.
// runSetting handles a body naming one of four settings, and adConditions handles an object of ad
// conditions. Both refuse unknown keys through onlyKeys before reading values through the checked
// accessors, and problems go to ctx. classDatum turns a "classData" name into its registered
// entry; its callers go on to use the entry's qualified name rather than the text as written.
const ClassDatum& classDatum(LoadContext& ctx, const Json& obj) {
  std::string name = string(ctx, obj, "classData");
  const ClassDatum* d = ClassData::find(name);
  if (!d) {
    LoadContext::Scope s(ctx, "classData");
    ctx.fail("registered class data such as \"NewMainMenu.snowMode\" (no \"" + name + "\")");
  }
  return *d;
}

namespace {

// A number from min to max, or null (none) when nullable.
std::optional<float> amount(LoadContext& ctx, const Json& obj, std::string_view key, float max, bool nullable) {
  // Null has to be tested first, because floatNumber refuses it as not a number. A missing key
  // still fails in need, so leaving the key out is not the same as giving null.
  if (nullable && need(ctx, obj, key).is_null()) return std::nullopt;
  return floatNumber(ctx, obj, key, 0, max);
}

}  // namespace

// Returns false with st untouched when the body holds none of the four keys, so false means "not
// this form" rather than an error.
bool runSetting(LoadContext& ctx, const Json& body, Step& st) {
  const Keys settings = {"classData", "timeScale", "loadProgress", "online"};
  bool any = false;
  // Probed with find because oneOf fails when it finds no key, while here that is an ordinary
  // answer.
  for (auto k : settings) any = any || find(body, k);
  if (!any) return false;
  std::string kind = oneOf(ctx, body, settings, "setting");
  if (kind == "classData") {
    onlyKeys(ctx, body, {"classData", "value"});
    st.kind = Step::Kind::SetClassData;
    const ClassDatum& d = classDatum(ctx, body);
    st.member = d.qualified;
    st.arg = need(ctx, body, "value");
    std::string why;
    if (!d.check(st.arg, why)) {
      LoadContext::Scope s(ctx, "value");
      // The check's reason may begin with "expected ", nine characters, which are cut so that
      // "expected true" reads as "true" after the colon.
      ctx.fail("a value for " + d.qualified + ": " + (why.starts_with("expected ") ? why.substr(9) : why));
    }
    return true;
  }
  onlyKeys(ctx, body, {kind});
  if (kind == "timeScale") {
    st.kind = Step::Kind::SetTimeScale;
    st.amount = amount(ctx, body, kind, 100, false);
  } else if (kind == "loadProgress") {
    st.kind = Step::Kind::SetLoadProgress;
    st.amount = amount(ctx, body, kind, 1, true);
  } else {
    st.kind = Step::Kind::SetOnline;
    st.online = boolean(ctx, body, kind);
  }
  return true;
}

// Absent conditions keep the defaults of st.ads, so a step changes just what it names. "network"
// is required.
void adConditions(LoadContext& ctx, const Json& body, Step& st) {
  requireObject(ctx, body, "ad conditions such as {\"network\": \"mobile\", \"fill\": 0}");
  onlyKeys(ctx, body,
           {"network", "unit", "fill", "loadFailure", "showFailure", "skipped", "viewTime", "latency", "initFailure"});
  st.kind = Step::Kind::Ads;
  AdConditions& a = st.ads;
  std::string network = string(ctx, body, "network");
  if (network != "mobile" && network != "second") {
    LoadContext::Scope s(ctx, "network");
    ctx.failFound("\"mobile\" or \"second\"", body["network"]);
  }
  a.second = network == "second";
  if (find(body, "unit")) a.unit = string(ctx, body, "unit");
  if (find(body, "fill")) a.fill = number(ctx, body, "fill", 0, 1);
  if (find(body, "latency")) a.latency = number(ctx, body, "latency", 0, 3600);
  if (find(body, "viewTime")) a.viewTime = number(ctx, body, "viewTime", 0, 3600);
  if (find(body, "showFailure")) a.showFailure = boolean(ctx, body, "showFailure");
  if (find(body, "skipped")) a.skipped = boolean(ctx, body, "skipped");
  if (const Json* f = find(body, "loadFailure")) {
    // The flag tells a given null from an absent key: with null it is set while loadFailure keeps
    // its default.
    a.setLoadFailure = true;
    if (!f->is_null()) {
      a.loadFailure = string(ctx, body, "loadFailure");
      if (a.loadFailure != "no fill" && a.loadFailure != "network error" && a.loadFailure != "internal" &&
          a.loadFailure != "invalid request") {
        LoadContext::Scope s(ctx, "loadFailure");
        ctx.failFound("\"no fill\", \"network error\", \"internal\", \"invalid request\" or null", *f);
      }
    }
  }
  if (const Json* f = find(body, "initFailure")) {
    LoadContext::Scope s(ctx, "initFailure");
    // Relies on a.second being set above. Even null is refused here for "mobile".
    if (!a.second) ctx.fail("no initialisation failure on the mobile network (its initialisation always completes)");
    if (!f->is_null() && (!f->is_string() || f->get_ref<const std::string&>().empty()))
      ctx.failFound("a message for the failure, or null", *f);
    a.setInitFailure = true;
    if (f->is_string()) a.initFailure = f->get<std::string>();
  }
  // Counts the keys that change nothing by themselves: "network", plus "unit" if given.
  // {"network": "mobile", "unit": "a"} has size 2 = 1 + 1 and fails; adding "fill" makes it 3 and
  // passes.
  if (body.size() == 1 + (find(body, "unit") ? 1 : 0)) ctx.fail("a condition to change besides \"network\" and \"unit\"");
}

}  // namespace fl::app::read

/*
 * Checks what Parse accepts and refuses, how the layout's value types compute, and which theme's
 * layout.json Load and LoadChain pick. The tests of single rules take a fresh copy of the shipped
 * document, change it through element, eraseElement, addSnow or plain JSON access, dump it back to
 * text and hand that to Parse, so a change passes through both reading and validation. Refusals
 * are compared with the whole message, which pins the order of the checks too, because the first
 * broken rule is the result. These cases lean on the shipped element names and positions, so
 * editing that document can break them.
 */
#include "ui/layout/layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "assets/fs.h"

namespace vxo::ui::layout {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Reads the standard theme's layout from the embedded assets. GoogleTest's ASSERT macros cannot be
// used in a function that returns a value, so a missing file is recorded with EXPECT and an empty
// string is returned.
std::string shippedText() {
  auto data = assets::Embedded().ReadFile("theme/VXOstrel/layout.json");
  EXPECT_TRUE(data.has_value());
  return data ? std::string(*data) : std::string();
}

// Parses anew on each call, so a test may change its document freely without affecting the next
// case. Empty text makes Json::parse throw, which ends the calling test.
Json shipped() { return Json::parse(shippedText()); }

// The element of `view` named `name`.
Json& element(Json& doc, const std::string& view, const std::string& name) {
  // The non-const operator[] inserts a null for a key that is absent. A misspelled view therefore
  // gives a loop over nothing and the failure below, not an exception, but it also leaves the new
  // key in the document.
  for (Json& e : doc["views"][view]["elements"]) {
    // An element without a name reads as "", so it is passed over and does not throw. The first
    // match wins, and the reference points into `doc`, so callers edit the document in place.
    if (e.value("name", "") == name) return e;
  }
  ADD_FAILURE() << "no element " << name << " in " << view;
  // Static because a reference must be returned even when nothing was found. The caller's write
  // then lands in this spare value and not in the document, and the test has already been marked
  // as failed.
  static Json none;
  return none;
}

void eraseElement(Json& doc, const std::string& view, const std::string& name) {
  Json& list = doc["views"][view]["elements"];
  for (size_t i = 0; i < list.size(); ++i) {
    // Returning straight after the erase matters: it shifts the later elements down, so going on
    // with the same index would skip one. Only the first element with the name is removed.
    if (list[i].value("name", "") == name) return list.erase(i);
  }
  ADD_FAILURE() << "no element " << name << " in " << view;
}

// The JSON library turns a list of pairs that each start with a string into an object, so this is
// {"x": ..., "y": ...} and not an array of arrays. The values are not checked, which lets the
// cases pass rectangles that fall outside.
Json bounds(int x, int y, int w, int h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

// An effect on the main view's effects layer, for the animation rules.
Json& addSnow(Json& doc) {
  // The element is valid as it stands: it names a layer the main view declares, and its bounds
  // fill the 800x600 scene exactly. A case that adds one bad key to it therefore breaks only that
  // key's rule.
  doc["views"]["main"]["elements"].push_back({{"name", "snow"},
                                              {"type", "animation"},
                                              {"layer", "effects"},
                                              {"animation", "snow"},
                                              {"bounds", bounds(0, 0, 800, 600)}});
  // The new element is handed back so that a case can set a key in the same expression. The
  // reference holds only until the elements array grows again.
  return doc["views"]["main"]["elements"].back();
}

// Pins the contents of the shipped layout as well as its validity, so a deliberate change to the
// theme's panels, layers or main elements has to be made here too.
TEST(ShippedLayout, Validates) {
  auto layout = Parse(shippedText());
  // ASSERT, because everything below dereferences the result. The message after << is built only
  // when the check fails, so error() is not called on a good layout.
  ASSERT_TRUE(layout.has_value()) << layout.error().Message();
  EXPECT_EQ(layout->Scene, (Size{800, 600}));
  ASSERT_TRUE(layout->Fonts.contains("default"));
  EXPECT_EQ(layout->Fonts.at("default").Files,
            (std::vector<std::string>{"segoeuib.ttf", "seguisb.ttf", "segoeui.ttf", "arialbd.ttf"}));
  EXPECT_EQ(layout->Fonts.at("default").Fallback, "embedded:gobold");
  EXPECT_FALSE(layout->Tooltip.has_value());
  EXPECT_EQ(layout->Views.size(), 7u);  // the six and the information panel
  // The focus colour has the alpha FF, so the premultiplied value equals the written one. With a
  // lower alpha the channels expected here would have to be scaled.
  EXPECT_EQ(layout->Focus.Or({}), (gfx::Color{0xFF, 0xD3, 0x7A, 0xFF}));

  struct Panel {
    std::string name;
    Size size;
    gfx::Point origin;  // resolved against the scene
    std::string background;
  };
  // The x values are those that centring in the 800 wide scene gives: (800 - 314) / 2 = 243 for
  // login, (800 - 482) / 2 = 159 for quickLogin, and 39 / 2 = 19 with the half dropped for the 761
  // wide panels.
  for (const Panel& p :
       {Panel{"login", {314, 464}, {243, 59}, "bg_login"}, Panel{"error", {761, 248}, {19, 200}, "bg_error"},
        Panel{"confirm", {761, 248}, {19, 116}, "bg_warning"}, Panel{"info", {761, 248}, {19, 200}, "bg_info"},
        Panel{"quickLogin", {482, 377}, {159, 93}, "bg_quicklogin"},
        Panel{"profile", {710, 178}, {45, 173}, "bg_profile"}}) {
    SCOPED_TRACE(p.name);
    const View& v = layout->Views.at(p.name);
    EXPECT_EQ(v.Size, p.size);
    EXPECT_EQ(v.Background, p.background);
    // Position is optional, so it must be known to be present before Resolve is called through it.
    // A failure here ends the whole test, and the trace says which panel it was.
    ASSERT_TRUE(v.Position.has_value());
    EXPECT_EQ(v.Position->Resolve(800, v.Size.Width), p.origin);
  }
  const View& error = layout->Views.at("error");
  ASSERT_TRUE(error.PositionOverOverlay.has_value());
  // Here the area is the 314 wide login panel. Centring would give (314 - 761) / 2 = -223 after
  // truncation, so -224 is not the centred value. Added to the login panel's own x of 243, it
  // gives 19, the x the error panel also has in the scene.
  EXPECT_EQ(error.PositionOverOverlay->Resolve(314, 761), (gfx::Point{-224, 58}));

  const View& main = layout->Views.at("main");
  // The order counts, not just the names: DrawOrder sorts by the position in this list, so
  // "background" is drawn first and "front" last.
  EXPECT_EQ(main.Layers, (std::vector<std::string>{"background", "effects", "content", "front"}));
  std::vector<std::string> names;
  for (const Element& e : main.Elements) names.push_back(e.Name);
  // Compares the document order, which is separate from the draw order. Other tests count on it:
  // the case that removes the name of elements[2] in the main view takes it from "account".
  EXPECT_EQ(names,
            (std::vector<std::string>{"background", "website", "account", "discord", "repairClient", "minimize", "exit",
                                      "lang_en", "lang_ru", "status", "progress", "fullCheck", "start", "cancel"}));

  // A button whose art is a pictogram, with no words on it, says what it does in a tooltip.
  for (const auto& [view, v] : layout->Views) {
    for (const Element& e : v.Elements) {
      // A pictogram is recognised by its image name or by the action that picks an icon. Art under
      // a new naming scheme is not covered until its prefix is added here.
      const bool pictogram = e.Type == TypeButton && e.Text.empty() &&
                             (e.Image.starts_with("icon_") || e.Image == "flag" ||
                              e.Image.starts_with("button_cancel_login") || e.Action == ActionSelectIcon);
      if (!pictogram) continue;
      // EXPECT and not ASSERT, so that one run lists every button that lacks a tooltip, each with
      // its view and name.
      EXPECT_FALSE(e.Tooltip.empty()) << view << " " << e.Name;
    }
  }
}

// One row of the table of refusals. The name serves only the trace in a failure report.
struct Failure {
  std::string name;
  // Receives a document of its own, so it may leave it in any state that can still be dumped to
  // text.
  std::function<void(Json&)> mutate;
  // The entire message, compared for equality and not as a fragment. Rewording a rule in the
  // validator means changing it here as well.
  std::string want;
};

// Each mutation of the shipped layout breaks exactly one rule; the message names it.
TEST(ParseLayout, FailsWithTheRulesMessage) {
  // Where a change breaks two rules, the row expects the one that is checked first. Setting slot4
  // to 5 leaves the slots 1 2 3 5 5: slot 4 is missing and slot 5 is doubled, and since the check
  // counts upwards, the missing 4 is reported. Setting slot5 to 4 gives 1 2 3 4 4, and now the
  // doubled 4 is met before the missing 5.
  const std::vector<Failure> cases = {
      {"information panel without ok", [](Json& d) { eraseElement(d, "info", "ok"); },
       R"(layout: view "info" has no element with the action "ok", so the user could never trigger it)"},
      {"information panel without its message",
       [](Json& d) { eraseElement(d, "info", "message"); },
       R"(layout: view "info" has no element bound to "message", which the launcher needs somewhere to show)"},
      {"a hint on a text field", [](Json& d) { element(d, "quickLogin", "username")["bind"] = "hint"; },
       R"(layout: view "quickLogin" element "username": "hint" belongs on a "label", not on a "textField")"},
      {"focus colour of five digits", [](Json& d) { d["focus"] = "#FFD37"; },
       R"(layout: a colour must be #RRGGBB or #RRGGBBAA, got "FFD37")"},
      {"main without cancel", [](Json& d) { eraseElement(d, "main", "cancel"); },
       R"(layout: view "main" has no element with the action "cancel", so the user could never trigger it)"},
      {"status bound twice",
       [](Json& d) {
         // A full copy keeps the layer, type and bounds valid, so that the second bind is the only
         // thing wrong with the added element.
         Json copy = element(d, "main", "status");
         // Without a new name the rule on repeated names would fire first, because names are
         // checked with the elements and binds are counted only after all of them.
         copy["name"] = "status2";
         d["views"]["main"]["elements"].push_back(copy);
       },
       R"(layout: view "main" binds "status" 2 times; it must be bound exactly once)"},
      {"slots 1 2 3 5 5", [](Json& d) { element(d, "login", "slot4")["slot"] = 5; },
       R"(layout: view "login" has no Quick Login slot 4)"},
      {"slot twice", [](Json& d) { element(d, "login", "slot5")["slot"] = 4; },
       R"(layout: view "login" has Quick Login slot 4 more than once)"},
      {"unnamed third element", [](Json& d) { d["views"]["main"]["elements"][2].erase("name"); },
       R"(layout: view "main" element 2 has no name)"},
      {"name used twice", [](Json& d) { element(d, "main", "discord")["name"] = "website"; },
       R"(layout: view "main" element "website": the name is used more than once in this view)"},
      {"button at 790", [](Json& d) { element(d, "main", "exit")["bounds"] = bounds(790, 0, 20, 10); },
       R"(layout: view "main" element "exit": bounds [790 0 20 10] fall outside the scene (800x600), where nothing would be visible)"},
      {"outside a panel", [](Json& d) { element(d, "profile", "cancel")["bounds"] = bounds(-1, 0, 10, 10); },
       R"(layout: view "profile" element "cancel": bounds [-1 0 10 10] fall outside the profile panel (710x178), where nothing would be visible)"},
      {"no bounds", [](Json& d) { element(d, "main", "start").erase("bounds"); },
       R"(layout: view "main" element "start" has no bounds)"},
      {"bounds without height", [](Json& d) { element(d, "main", "start")["bounds"].erase("height"); },
       R"(layout: bounds need x, y, width and height, and "height" is missing)"},
      {"iconBounds with an unknown key", [](Json& d) { element(d, "login", "slot1")["iconBounds"]["w"] = 3; },
       R"(layout: bounds: json: unknown field "w" in views.login.elements[3].iconBounds)"},
      {"position x centre", [](Json& d) { d["views"]["quickLogin"]["position"]["x"] = "centre"; },
       R"(layout: a position's x may be a number or "center", got "centre")"},
      {"position x 12.5", [](Json& d) { d["views"]["quickLogin"]["position"]["x"] = 12.5; },
       R"(layout: a position's x must be a number or "center")"},
      {"position without y", [](Json& d) { d["views"]["login"]["position"].erase("y"); },
       R"(layout: a position needs both x and y)"},
      {"position with an unknown key", [](Json& d) { d["views"]["error"]["positionOverOverlay"]["z"] = 1; },
       R"(layout: position: json: unknown field "z" in views.error.positionOverOverlay)"},
      {"colour of five digits", [](Json& d) { element(d, "login", "slot1")["style"]["hoverColor"] = "#FFD37"; },
       R"(layout: a colour must be #RRGGBB or #RRGGBBAA, got "FFD37")"},
      {"colour not hexadecimal", [](Json& d) { element(d, "login", "slot1")["style"]["hoverColor"] = "#GGGGGG"; },
       R"(layout: a colour must be hexadecimal, got "GGGGGG")"},
      {"submit openLink", [](Json& d) { element(d, "login", "password")["submit"] = "openLink"; },
       R"(layout: view "login" element "password": "openLink" needs an argument, so it can only be a button's action, not a submit)"},
      {"unknown submit", [](Json& d) { element(d, "login", "password")["submit"] = "signIn"; },
       R"(layout: view "login" element "password": "signIn" is not an action this launcher can perform)"},
      {"4 frames without fps", [](Json& d) { element(d, "main", "background")["frames"] = 4; },
       R"(layout: view "main" element "background": fps must be between 1 and 60)"},
      {"fps 61",
       [](Json& d) {
         // Four frames satisfy the rule of at least 2, so the fps of 61 is what fails. It is one
         // above the limit.
         element(d, "main", "background").update({{"frames", 4}, {"fps", 61}});
       },
       R"(layout: view "main" element "background": fps must be between 1 and 60)"},
      {"fps without frames", [](Json& d) { element(d, "main", "background")["fps"] = 10; },
       R"(layout: view "main" element "background": an animation needs at least 2 frames)"},
      {"frames on a button", [](Json& d) { element(d, "main", "start")["frames"] = 2; },
       R"(layout: view "main" element "start": frames and fps only belong on an "image")"},
      {"count -1", [](Json& d) { addSnow(d)["count"] = -1; },
       R"(layout: view "main" element "snow": count must be between 0 and 500 (0 uses the effect's own count))"},
      {"count 501", [](Json& d) { addSnow(d)["count"] = 501; },
       R"(layout: view "main" element "snow": count must be between 0 and 500 (0 uses the effect's own count))"},
      {"duration 600.5",
       [](Json& d) {
         // The trigger has to be there, since a duration without one is refused by a rule of its
         // own, which the next case covers.
         addSnow(d).update({{"trigger", "ready"}, {"duration", 600.5}});
       },
       R"(layout: view "main" element "snow": duration must be at most 600 seconds, got 600.5)"},
      {"duration without trigger", [](Json& d) { addSnow(d)["duration"] = 2; },
       R"(layout: view "main" element "snow": duration only belongs with a trigger)"},
      {"trigger with showWhen",
       [](Json& d) {
         // A trigger on this phase is accepted by itself, as the "duration 600" case further down
         // shows, so it is the combination with showWhen that is refused.
         addSnow(d).update({{"trigger", "ready"}, {"showWhen", {"ready"}}});
       },
       R"(layout: view "main" element "snow": trigger and showWhen do not go together: a triggered effect plays once when its phase begins, a showWhen one for as long as the phase lasts)"},
      {"effect name with capitals", [](Json& d) { addSnow(d)["animation"] = "Snow"; },
       R"(layout: view "main" element "snow": "Snow" is not a valid effect name (lower-case letters, digits, - and _))"},
      {"wind on a button", [](Json& d) { element(d, "main", "start")["wind"] = 0; },
       R"(layout: view "main" element "start": animation, count and wind only belong on an "animation")"},
      {"fonts without default",
       [](Json& d) {
         // The valid default font is copied into the new object before the old one is replaced.
         // The font itself thus passes its checks, and only the missing name "default" is left to
         // report.
         d["fonts"] = {{"title", d["fonts"]["default"]}};
       },
       R"(layout: fonts must define "default", which is what text with no font named uses)"},
      {"font file with a folder", [](Json& d) { d["fonts"]["default"]["files"][1] = "Fonts/a.ttf"; },
       R"(layout: font "default": file "Fonts/a.ttf" must be a plain file name, not a path)"},
      {"woff font", [](Json& d) { d["fonts"]["default"]["files"][1] = "a.woff"; },
       R"(layout: font "default": file "a.woff" must be a .ttf or .otf font)"},
      {"unknown fallback", [](Json& d) { d["fonts"]["default"]["fallback"] = "system"; },
       R"(layout: font "default" has the unknown fallback "system" (the only one is "embedded:gobold"))"},
      {"style naming an undefined font", [](Json& d) { element(d, "error", "message")["style"]["font"] = "title"; },
       R"(layout: view "error" element "message": the font "title" is not defined in this layout's fonts)"},
      {"tooltip with a negative delay",
       [](Json& d) {
         // The shipped layout has no tooltip style, so this adds one. It names no font, which
         // keeps the font lookup, checked before the numbers, out of the way.
         d["tooltip"] = {{"delay", -1}};
       },
       R"(layout: tooltip: padding, delay and maxWidth cannot be negative)"},
      {"layer not declared", [](Json& d) { element(d, "main", "start")["layer"] = "top"; },
       R"(layout: view "main" element "start": layer "top" is not one of this view's layers (background, effects, content, front))"},
      {"layer in a view without layers", [](Json& d) { element(d, "error", "ok")["layer"] = "front"; },
       R"(layout: view "error" element "ok": has a layer, but this view declares no layers; add a "layers" list to the view)"},
      {"bind on the wrong type", [](Json& d) { element(d, "error", "message")["type"] = "textField"; },
       R"(layout: view "error" element "message": "message" belongs on a "label", not on a "textField")"},
      {"unknown type", [](Json& d) { element(d, "main", "start")["type"] = "toggle"; },
       R"(layout: view "main" element "start": "toggle" is not an element type this launcher knows)"},
      {"icon offered twice", [](Json& d) { element(d, "quickLogin", "icon_dmg")["icon"] = "tank"; },
       R"(layout: view "quickLogin" offers the icon "tank" 2 times; each icon is one choice)"},
      {"icon not a class", [](Json& d) { element(d, "quickLogin", "icon_dmg")["icon"] = "mage"; },
       R"(layout: view "quickLogin" element "icon_dmg": "mage" is not a class icon (use dmg, heal, tank, trader, buff))"},
      {"button bounds beyond the row",
       [](Json& d) { element(d, "login", "slot2")["buttonBounds"] = bounds(240, 5, 17, 16); },
       R"(layout: view "login" element "slot2": buttonBounds [240 5 17 16] falls outside the slot row (250x26); it is relative to the row)"},
      {"fillArea beyond the bar", [](Json& d) { element(d, "main", "progress")["fillArea"] = bounds(0, 0, 553, 20); },
       R"(layout: view "main" element "progress": fillArea [0 0 553 20] falls outside the bar's own bounds (552x20); it is relative to the bar, not to the scene)"},
      {"showWhen on a panel", [](Json& d) { element(d, "error", "ok")["showWhen"] = {"ready"}; },
       R"(layout: view "error" element "ok": showWhen only belongs in the "main" view; an overlay is shown and hidden as a whole)"},
      {"panel without size", [](Json& d) { d["views"]["profile"].erase("size"); },
       R"(layout: view "profile" needs a positive size)"},
      {"view missing", [](Json& d) { d["views"].erase("quickLogin"); }, R"(layout: the "quickLogin" view is missing)"},
      // Views are checked in byte order of their names: "confirm" before "error".
      {"two broken views",
       [](Json& d) {
         // The error view is damaged first and the confirm view second, yet confirm is the one
         // reported: the order of the damage has no influence on the message.
         element(d, "error", "ok").erase("action");
         element(d, "confirm", "yes").erase("action");
       },
       R"(layout: view "confirm" element "yes": a button needs an action, or nothing would happen when it is clicked)"},
      {"unknown key at the top", [](Json& d) { d["theme"] = "VXOstrel"; },
       R"(layout: json: unknown field "theme" in the layout)"},
      {"unknown key in the scene", [](Json& d) { d["scene"]["depth"] = 1; },
       R"(layout: json: unknown field "depth" in scene)"},
      {"unknown key in a font", [](Json& d) { d["fonts"]["default"]["size"] = 9; },
       R"(layout: json: unknown field "size" in fonts.default)"},
      {"unknown key in a view", [](Json& d) { d["views"]["profile"]["title"] = "x"; },
       R"(layout: json: unknown field "title" in views.profile)"},
      {"unknown key in an element", [](Json& d) { element(d, "error", "ok")["colour"] = "#FFFFFF"; },
       R"(layout: json: unknown field "colour" in views.error.elements[1])"},
      {"unknown key in a style", [](Json& d) { element(d, "error", "message")["style"]["size"] = 10; },
       R"(layout: json: unknown field "size" in views.error.elements[0].style)"},
      {"unknown key in the tooltip text",
       [](Json& d) {
         // The unknown key sits one level down, so the message must give the joined place
         // "tooltip.text" and not just "tooltip".
         d["tooltip"] = {{"text", {{"bold", true}}}};
       },
       R"(layout: json: unknown field "bold" in tooltip.text)"},
      {"wrong JSON type", [](Json& d) { d["scene"]["width"] = "800"; },
       R"(layout: json: cannot unmarshal string into field scene.width of type int)"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed again for every case. With a shared document, the damage of one case would still be
    // there for the next, and its message would hide the others.
    Json doc = shipped();
    c.mutate(doc);
    // Goes back to text on purpose: Parse takes text, so unknown keys and wrong JSON types are
    // caught by the same path that a file on disk takes.
    auto layout = Parse(doc.dump());
    // A layout that is wrongly accepted has no error to read, so the test stops at that case. The
    // rows after it are then not run.
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error().Message(), c.want);
  }
}

TEST(ParseLayout, AcceptsTheEdgesOfEachRule) {
  // The counterpart of the refusals, with values on the permitted side of each limit. In the
  // submit case the login button's action becomes "loginCancel", yet the view still passes:
  // submits are gathered together with actions, so the password field's submit supplies the
  // "login" that the view needs.
  const std::vector<std::pair<std::string, std::function<void(Json&)>>> cases = {
      {"font a.TTF", [](Json& d) { d["fonts"]["default"]["files"][1] = "a.TTF"; }},
      {"no fonts at all", [](Json& d) { d.erase("fonts"); }},
      {"fps 0.5 with 4 frames",
       [](Json& d) {
         element(d, "main", "background").update({{"frames", 4}, {"fps", 0.5}});
       }},
      {"count 0", [](Json& d) { addSnow(d)["count"] = 0; }},
      {"count 500", [](Json& d) { addSnow(d)["count"] = 500; }},
      {"duration 600",
       [](Json& d) {
         // The limit itself is allowed: 600 passes here while 600.5 is refused above.
         addSnow(d).update({{"trigger", "ready"}, {"duration", 600}});
       }},
      {"login only through the password field's submit",
       [](Json& d) { element(d, "login", "login")["action"] = "loginCancel"; }},
      {"a bind that the view does not need, twice",
       [](Json& d) {
         // The error view needs "message" exactly once. The copy therefore gets another bind
         // before it is added, or the view would fail with "message" bound twice.
         Json extra = element(d, "error", "message");
         extra["name"] = "status";
         extra["bind"] = "status";
         d["views"]["error"]["elements"].push_back(extra);
         // push_back stored a copy, so renaming `extra` leaves the element already added as
         // "status". Both now bind "status", which the error view does not list as needed, and so
         // the number of times is not limited there.
         extra["name"] = "status2";
         d["views"]["error"]["elements"].push_back(extra);
       }},
      {"an extra view is validated but not required", [](Json& d) { d["views"]["news"] = d["views"]["profile"]; }},
      {"no information panel: messages of good news use the error panel", [](Json& d) { d["views"].erase("info"); }},
      {"no focus colour", [](Json& d) { d.erase("focus"); }},
      {"no hint in the Quick Login editor", [](Json& d) { eraseElement(d, "quickLogin", "hint"); }},
      {"null reads as absent", [](Json& d) { d["tooltip"] = nullptr; }},
  };
  for (const auto& [name, mutate] : cases) {
    SCOPED_TRACE(name);
    Json doc = shipped();
    mutate(doc);
    auto layout = Parse(doc.dump());
    // EXPECT lets the remaining cases run after a refusal. The reason given by the parser is
    // printed beside the name of the case.
    EXPECT_TRUE(layout.has_value()) << layout.error().Message();
  }
}

TEST(ParseLayout, RejectsBrokenJSON) {
  // An empty expectation: the JSON library's own text follows the prefix.
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"", ""},
      {R"({"scene": {"width": 1})", ""},
      {R"({"views": {}} trailing)", ""},
      {"[]", "layout: json: cannot unmarshal array into the layout, which must be an object"},
      {R"({"scene": {"width": 800, "width": 600}})", R"(layout: json: field "width" is given twice)"},
      {R"({"views": {"main": {"elements": {}}}})",
       "layout: json: cannot unmarshal object into field views.main.elements of type list"},
      {R"({"views": {"main": {"layers": ["a", 1]}}})",
       "layout: json: cannot unmarshal number into field views.main.layers of type string"},
      {R"({"scene": {"width": 1.0}})", "layout: json: cannot unmarshal number into field scene.width of type int"},
      {R"({"scene": {"width": 4294967296}})",
       "layout: json: cannot unmarshal number into field scene.width of type int"},
  };
  // The text is passed on as it stands and not through a Json value, because a parsed document
  // could no longer hold a repeated key, trailing text or a missing brace.
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    auto layout = Parse(text);
    ASSERT_FALSE(layout.has_value());
    // Only the "layout: " prefix is checked for these, so that a different wording from the JSON
    // library does not break the test.
    if (want.empty()) {
      EXPECT_TRUE(layout.error().Message().starts_with("layout: ")) << layout.error().Message();
    } else {
      EXPECT_EQ(layout.error().Message(), want);
    }
  }
}

// Each spelling must give the same four bytes: blanks around the text are dropped, the # is
// optional, the case of the digits does not matter, and six digits get the alpha FF.
TEST(ParseLayout, ReadsColoursAlike) {
  for (std::string text : {"#FFD37A", "FFD37A", "  #ffd37a\t", "#FFD37AFF"}) {
    SCOPED_TRACE(text);
    Json doc = shipped();
    element(doc, "login", "slot1")["style"]["hoverColor"] = text;
    auto layout = Parse(doc.dump());
    ASSERT_TRUE(layout.has_value()) << layout.error().Message();
    // Index 3 is slot1 in the login view, the same element that the case with the unknown
    // iconBounds key reports as views.login.elements[3]. An element added before it in the shipped
    // layout would shift the index.
    const Color& c = layout->Views.at("login").Elements[3].Style.HoverColor;
    EXPECT_TRUE(c.Set());
    // RGBA keeps the colour as it was written. Premultiplying happens only in Or, which the next
    // test covers.
    EXPECT_EQ(c.RGBA, (std::array<uint8_t, 4>{0xFF, 0xD3, 0x7A, 0xFF}));
  }
}

TEST(LayoutValues, Colours) {
  const gfx::Color fallback{1, 2, 3, 4};
  // A colour that was not set yields the fallback untouched. Premultiplying {1, 2, 3, 4} by its
  // alpha of 4 would have reduced the first three channels to 0, so the test would notice it.
  EXPECT_EQ(Color{}.Or(fallback), fallback);
  EXPECT_EQ((Color{{0xFF, 0xD3, 0x7A, 0xFF}, true}.Or(fallback)), (gfx::Color{0xFF, 0xD3, 0x7A, 0xFF}));
  // Written straight, handed to drawing premultiplied.
  EXPECT_EQ((Color{{0xFF, 0xFF, 0xFF, 0x80}, true}.Or(fallback)), (gfx::Color{0x80, 0x80, 0x80, 0x80}));
  // Alpha 0 is still a colour that was set, so the fallback is not used. Every channel is scaled
  // by 0 / 255, and the result is fully transparent.
  EXPECT_EQ((Color{{0xFF, 0x00, 0xFF, 0x00}, true}.Or(fallback)), (gfx::Color{0, 0, 0, 0}));
}

TEST(LayoutValues, RectanglesAndPositions) {
  const Rect r{10, 20, 30, 40, true};
  EXPECT_TRUE(r.Set());
  EXPECT_FALSE(Rect{}.Set());
  // The layout's rectangle is a corner and a size, the drawing one holds two corners: 10 + 30 = 40
  // and 20 + 40 = 60.
  EXPECT_EQ(r.Rectangle(), (gfx::Rect{{10, 20}, {40, 60}}));
  // The origin moves both corners and leaves the size alone: 243 + 10 = 253 and 59 + 20 = 79, then
  // 253 + 30 = 283 and 79 + 40 = 119.
  EXPECT_EQ(r.Offset({243, 59}), (gfx::Rect{{253, 79}, {283, 119}}));

  // Without centring, the written x is returned and the two widths play no part.
  EXPECT_EQ((Position{false, 12, 34}.Resolve(800, 300)), (gfx::Point{12, 34}));
  // With centring, the written x of 12 is ignored: (800 - 761) / 2 = 19.5, truncated to 19. Only x
  // can be centred, so y stays 34.
  EXPECT_EQ((Position{true, 12, 34}.Resolve(800, 761)), (gfx::Point{19, 34}));
  // A panel wider than its area: the half is truncated towards zero.
  EXPECT_EQ((Position{true, 0, 0}.Resolve(100, 111)), (gfx::Point{-5, 0}));
}

TEST(LayoutValues, DrawOrderSortsStablyByLayer) {
  auto named = [](std::string name, std::string layer) {
    Element e;
    e.Name = std::move(name);
    e.Layer = std::move(layer);
    return e;
  };
  View v;
  // The layers are interleaved, and two of them hold two elements each, so a sort that is not
  // stable could swap a with c or b with d and be noticed.
  v.Elements = {named("a", "front"), named("b", "back"), named("c", "front"), named("d", "back"), named("e", "mid")};
  auto names = [](const std::vector<Element>& list) {
    std::string out;
    for (const Element& e : list) out += e.Name;
    return out;
  };
  EXPECT_EQ(names(v.DrawOrder()), "abcde");  // no layers: document order
  v.Layers = {"back", "mid", "front"};
  // The layer list decides the groups and the document order decides within a group: back gives b
  // d, mid gives e, front gives a c.
  EXPECT_EQ(names(v.DrawOrder()), "bdeac");
  EXPECT_EQ(names(v.Elements), "abcde");  // the view itself is unchanged
}

TEST(LayoutValues, PlayForAndFontPath) {
  Element e;
  // An element with no duration of its own plays for 3 seconds.
  EXPECT_EQ(e.PlayFor(), 3s);
  e.Duration = 2.5;
  // The duration is in seconds and may be fractional: 2.5 becomes 2500 ms and is not cut to 2 s.
  EXPECT_EQ(e.PlayFor(), 2500ms);
  e.Duration = -1;
  // A negative duration counts as none given, so the default applies and no negative time reaches
  // the caller.
  EXPECT_EQ(e.PlayFor(), 3s);
  // The theme's name goes into the path as written, with its space. Nothing is escaped.
  EXPECT_EQ(FontPath("VXOstrel Christmas", "a.ttf"), "theme/VXOstrel Christmas/fonts/a.ttf");
}

TEST(Load, FollowsTheShippedExtendsChain) {
  auto christmas = Load(assets::Embedded(), "VXOstrel Christmas");
  ASSERT_TRUE(christmas.has_value()) << christmas.error().Message();
  EXPECT_EQ(christmas->Scene.Width, 800);
  auto missing = Load(assets::Embedded(), "No Such Theme");
  ASSERT_FALSE(missing.has_value());
  // Only the theme's name is looked for, so the test holds whether the failure comes from
  // resolving the chain or from finding no layout along it.
  EXPECT_NE(missing.error().Message().find("No Such Theme"), std::string::npos) << missing.error().Message();
}

// The Christmas layout is written at build time from the standard one: the same views
// with snow on the main view's effects layer, above the background.
TEST(Load, ChristmasIsTheStandardLayoutWithSnow) {
  auto christmas = Load(assets::Embedded(), "VXOstrel Christmas");
  ASSERT_TRUE(christmas.has_value()) << christmas.error().Message();
  auto standard = Load(assets::Embedded(), "VXOstrel");
  ASSERT_TRUE(standard.has_value()) << standard.error().Message();

  const auto names = [](const View& v, bool withSnow) {
    std::vector<std::string> out;
    for (const Element& e : v.Elements) {
      // The Christmas view is listed without its snow and the standard one in full. A stray "snow"
      // element in the standard theme would thus show up as a difference.
      if (withSnow || e.Name != "snow") out.push_back(e.Name);
    }
    return out;
  };
  // Equal counts, together with the check below that each standard name is present, prove that
  // both layouts have the same set of views.
  ASSERT_EQ(christmas->Views.size(), standard->Views.size());
  for (const auto& [name, view] : standard->Views) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(christmas->Views.contains(name));
    EXPECT_EQ(names(christmas->Views.at(name), false), names(view, true));
    for (const Element& e : view.Elements) EXPECT_NE(e.Type, "animation") << "the standard theme shows no effects";
  }

  const View& main = christmas->Views.at("main");
  // Guards the two index accesses that follow, which would otherwise read past the end of a
  // shorter list.
  ASSERT_GE(main.Elements.size(), 2u);
  EXPECT_EQ(main.Elements[0].Name, "background");
  const Element& snow = main.Elements[1];
  EXPECT_EQ(snow.Name, "snow");
  EXPECT_EQ(snow.Type, "animation");
  EXPECT_EQ(snow.Layer, "effects");
  EXPECT_EQ(snow.Animation, "snow");
  EXPECT_EQ(snow.Bounds.Rectangle(), gfx::Rect::XYWH(0, 0, 800, 600));
  EXPECT_EQ(main.Layers, standard->Views.at("main").Layers);

  // Without its snow, the document is the standard one, value for value.
  auto text = assets::Embedded().ReadFile("theme/VXOstrel Christmas/layout.json");
  ASSERT_TRUE(text.has_value());
  Json doc = Json::parse(*text);
  eraseElement(doc, "main", "snow");
  // Objects compare by key and value whatever the order of their keys in the text, whereas arrays
  // such as the elements must also agree in order.
  EXPECT_EQ(doc, shipped());
}

TEST(LoadChain, TakesTheFirstThemeThatHasALayout) {
  const std::string good = shippedText();
  Json broken = shipped();
  // A width of 0 is still valid JSON of the right type, so the document is read without trouble
  // and fails at the first rule of validation.
  broken["scene"]["width"] = 0;

  // child ships a theme.json but no layout.json. LoadChain does not read the "extends" in it: the
  // chain is passed in by each call below, and only Load works it out from the files.
  auto files = assets::FS::FromFiles({
      {"theme/child/theme.json", R"({"extends": "base"})"},
      {"theme/base/layout.json", good},
      {"theme/broken/layout.json", broken.dump()},
      {"theme/other/layout.json", good},
  });
  // The missing file under child is skipped and base supplies the layout.
  auto layout = LoadChain(files, {"child", "base"}, "child");
  ASSERT_TRUE(layout.has_value()) << layout.error().Message();
  EXPECT_EQ(layout->Scene, (Size{800, 600}));

  // A broken layout is reported with its path; the parent's is not tried instead.
  layout = LoadChain(files, {"broken", "other"}, "broken");
  ASSERT_FALSE(layout.has_value());
  // The prefix appears twice because LoadChain puts the path in front of the parser's error, which
  // already starts with "layout: ".
  EXPECT_EQ(layout.error().Message(),
            "layout: theme/broken/layout.json: layout: scene needs a positive width and height");

  layout = LoadChain(files, {"child"}, "child");
  ASSERT_FALSE(layout.has_value());
  // The message names the theme passed as the last argument, not the last entry of the chain that
  // was tried.
  EXPECT_EQ(layout.error().Message(), R"(layout: no layout.json was found for theme "child" or anything it extends)");
}

}  // namespace
}  // namespace vxo::ui::layout

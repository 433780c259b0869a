// What WebKitGTK does when a page under the program's own content security
// policy draws an SVG picture holding a foreignObject onto a canvas and
// encodes it: the real GTK shell and web view, a page served from the page
// origin with that policy, and a script that tries a plain SVG first (the
// control) and then the foreignObject one, each as a data: and a blob: URL,
// with toDataURL and toBlob. The check prints what each attempt gave (a PNG
// of so many bytes with its corner pixel and number of colours, or the
// error's name and message) and holds only that the
// control encodes and that every attempt answered.
// Run under Xvfb without a window manager, in a private D-Bus session.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/app_context/content_policy.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/page_reports.h"

using namespace quillory;
using quillory::platform::gtk::GtkShell;
using smoke::eventually;
using smoke::expect;
using smoke::failures;

namespace {

constexpr std::string_view kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>canvas</title>
<script src="/canvas.js" defer></script></head><body style="margin:0;background:#fafaf7"></body></html>)HTML";

// Each attempt reports "<name>: png <bytes>" or "<name>: error <name> <message>".
constexpr std::string_view kScript = R"JS(
const shell = window.__QUILLORY_SHELL__;
const saw = (what) => shell.invoke('test_saw', {what});
const plain = '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">' +
  '<rect width="120" height="80" fill="#4f46e5"/><circle cx="60" cy="40" r="20" fill="#ffd84d"/></svg>';
const foreign = '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">' +
  '<foreignObject x="0" y="0" width="120" height="80"><div xmlns="http://www.w3.org/1999/xhtml" ' +
  'style="width:120px;height:80px;background:#4f46e5;color:#fff;font:14px sans-serif">A card</div>' +
  '</foreignObject></svg>';
const load = (src) => new Promise((resolve, reject) => {
  const img = new Image();
  img.onload = () => resolve(img);
  img.onerror = () => reject(new Error('the image did not load'));
  img.src = src;
});
const canvasOf = (img) => {
  const c = document.createElement('canvas');
  c.width = 120; c.height = 80;
  c.getContext('2d').drawImage(img, 0, 0);
  return c;
};
// The corner pixel and how many colours the picture holds: a blank canvas
// has one, the drawn card its fill plus its text's.
const pixels = (c) => {
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const colours = new Set();
  for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]) >>> 0);
  return 'corner rgba(' + [...d.slice(0, 4)].join(',') + ') colours ' + colours.size;
};
const describe = (e) => 'error ' + (e && e.name) + ' ' + (e && e.message);
async function attempt(name, svg, kind, encode) {
  let url = '';
  try {
    url = kind === 'data' ? 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg)
      : URL.createObjectURL(new Blob([svg], {type: 'image/svg+xml'}));
    const c = canvasOf(await load(url));
    if (encode === 'toDataURL') {
      const text = c.toDataURL('image/png');
      return name + ': png ' + atob(text.split(',')[1]).length + ' ' + pixels(c);
    }
    const blob = await new Promise((resolve, reject) => {
      try { c.toBlob((b) => b ? resolve(b) : reject(new Error('toBlob gave null')), 'image/png'); }
      catch (e) { reject(e); }
    });
    return name + ': png ' + blob.size + ' ' + pixels(c);
  } catch (e) {
    return name + ': ' + describe(e);
  } finally {
    if (kind === 'blob' && url) URL.revokeObjectURL(url);
  }
}
(async () => {
  for (const [label, svg] of [['plain', plain], ['foreignObject', foreign]]) {
    for (const kind of ['data', 'blob']) {
      for (const encode of ['toDataURL', 'toBlob']) {
        await saw(await attempt(label + ' ' + kind + ' ' + encode, svg, kind, encode));
      }
    }
  }
  await saw('done');
})();
)JS";

platform::PageFile file_of(std::string_view text, const char* type) {
  return platform::PageFile{{text.begin(), text.end()}, type, std::string(app_context::kContentSecurityPolicy)};
}

}  // namespace

int main(int argc, char** argv) {
  smoke::PageReports seen;
  platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.canvascheck";
  config.pages = [](std::string_view path) -> std::optional<platform::PageFile> {
    if (path.starts_with("/canvas.js") || path.starts_with("canvas.js")) return file_of(kScript, "text/javascript");
    return file_of(kPage, "text/html");
  };
  config.invoke = smoke::page_reports_invoke(seen, [](platform::Invoke&& invoke) {
    invoke.reply(platform::Answer::of_value("null"));
    return true;
  });
  std::thread driver;
  GtkShell* shell_ptr = nullptr;
  config.on_ready = [&](GtkShell& shell, std::vector<std::string>) {
    platform::gtk::WindowSettings settings;
    settings.label = "main";
    (void)shell.create_window(settings);
    (void)shell.present_window("main");
    driver = std::thread([&] {
      expect(eventually([&] { return seen.has("done"); }, std::chrono::seconds(60)), "every attempt answered");
      std::lock_guard lock(seen.mutex);
      for (const std::string& line : seen.what) std::printf("  %s\n", line.c_str());
      bool control = false;
      for (const std::string& line : seen.what) control |= line.starts_with("plain data toDataURL: png ");
      expect(control, "a plain SVG picture drawn on a canvas encodes as a PNG");
      shell_ptr->quit(0);
    });
  };
  GtkShell shell(std::move(config));
  shell_ptr = &shell;
  const int code = shell.run(argc > 0 ? 1 : 0, argv);
  if (driver.joinable()) driver.join();
  std::printf("canvas svg check: %s\n", failures == 0 ? "all checks held" : "FAILED");
  return failures == 0 && code == 0 ? 0 : 1;
}

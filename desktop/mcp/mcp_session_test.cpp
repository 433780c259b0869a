// The protocol side of the bridge, with a stand-in for the socket: the
// handshake, the tool list, every outcome of a tool call, and bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "desktop/mcp/line_reader.h"
#include "desktop/mcp/mcp_session.h"
#include "desktop/mcp/mcp_tools.h"

namespace quillory::desktop {
namespace {

using nlohmann::json;

// Answers tool calls with whatever `next` holds and records each in `calls`. The caller captures
// `this`, so a Session has to stay where it was built: a copy's session would still read and fill
// the original. `next` stays as set until a test changes it, so one value can serve several calls.
struct Session {
  SocketAnswer next{.outcome = SocketOutcome::answered, .value = json::object()};
  std::vector<std::pair<std::string, json>> calls;
  McpSession session{[this](std::string_view tool, const json& args, SocketClock::time_point) {
    calls.emplace_back(std::string(tool), args);
    return next;
  }};

  // Goes through answer_line, so the socket work runs inside this call and has finished on return.
  // JSON null stands for "no answer".
  json ask(const json& message) {
    auto line = session.answer_line(message.dump());
    return line ? json::parse(*line) : json();
  }
  // The id can be the same each time because every call made here has been answered before the
  // next begins.
  json call(std::string_view tool, const json& args) {
    return ask({{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", args}}}});
  }
};

json initialize(std::string_view version) {
  return {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
          {"params", {{"protocolVersion", version}, {"capabilities", json::object()},
                      {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}};
}

TEST(McpSession, AgreesOnTheClientsVersionWhenItSpeaksIt) {
  // Each pair is the version asked and the version agreed. 1999-01-01 is not spoken, so the reply
  // offers 2025-11-25, the newest, instead of an error.
  for (const auto& [asked, agreed] : std::vector<std::pair<std::string, std::string>>{
           {"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"}, {"1999-01-01", "2025-11-25"}}) {
    // Each row needs a fresh session, since a second initialize on the same one is refused.
    Session s;
    const json reply = s.ask(initialize(asked));
    EXPECT_EQ(reply["id"], 1);
    EXPECT_EQ(reply["result"]["protocolVersion"], agreed) << asked;
    EXPECT_EQ(reply["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(reply["result"]["serverInfo"]["name"], "quillory");
  }
}

TEST(McpSession, AgreesOnceAndKeepsTheVersionAgreed) {
  Session s;
  EXPECT_EQ(s.ask(initialize("2025-06-18"))["result"]["protocolVersion"], "2025-06-18");
  // 2025-03-26 is a version the session speaks, so the -32600 can only come from the handshake
  // having been done already.
  const json again = s.ask(initialize("2025-03-26"));
  EXPECT_EQ(again["id"], 1);
  EXPECT_EQ(again["error"]["code"], -32600);
  EXPECT_EQ(s.session.protocol_version(), "2025-06-18");

  // An initialize that was refused agreed on nothing: the next one may.
  Session refused;
  // Params without a protocolVersion have to be turned down before the session marks itself
  // initialized; otherwise the valid initialize below would be refused as a second one.
  EXPECT_EQ(refused.ask(json::parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"))["error"]["code"],
            -32602);
  EXPECT_EQ(refused.ask(initialize("2024-11-05"))["result"]["protocolVersion"], "2024-11-05");
}

TEST(McpSession, ListsTheTenTools) {
  Session s;
  // Listed before any initialize, when the newest protocol is in force, so output schemas are
  // expected here.
  const json reply = s.ask({{"jsonrpc", "2.0"}, {"id", "a"}, {"method", "tools/list"}});
  std::vector<std::string> names;
  std::vector<std::string> structured;
  for (const auto& t : reply["result"]["tools"]) {
    names.push_back(t["name"]);
    EXPECT_EQ(t["inputSchema"]["type"], "object");
    EXPECT_FALSE(t["description"].get<std::string>().empty());
    if (t.contains("outputSchema")) {
      EXPECT_EQ(t["outputSchema"]["type"], "object") << t["name"];
      structured.push_back(t["name"]);
    }
  }
  // Compared as whole vectors, so the order counts too: it is the order in which the tool table is
  // built, and a new or moved tool has to be reflected here.
  EXPECT_EQ(names, (std::vector<std::string>{"list_stacks", "search_notes", "get_notes", "get_selection", "suggest_edit",
                                             "suggest_tags", "pop_note", "open_note", "list_prompts", "get_prompt"}));
  EXPECT_EQ(structured, (std::vector<std::string>{"list_stacks", "search_notes", "get_notes", "get_selection",
                                                  "suggest_tags", "pop_note", "list_prompts", "get_prompt"}))
      << "every tool that answers an object describes it; those that answer null don't";

  // Listing tools has not settled the version, so this first initialize still succeeds and moves
  // the same session to a protocol without output schemas.
  s.ask(initialize("2025-03-26"));
  const json older = s.ask({{"jsonrpc", "2.0"}, {"id", "b"}, {"method", "tools/list"}});
  for (const auto& t : older["result"]["tools"]) {
    EXPECT_FALSE(t.contains("outputSchema")) << "a protocol without structured answers gets no output schema";
  }
}

TEST(McpSession, TurnsEachSocketOutcomeIntoAResult) {
  Session s;
  // This version has structuredContent but still reports unreadable arguments as -32602, so one
  // session can show both the results below and the error at the end.
  s.ask(initialize("2025-06-18"));
  s.next = {.outcome = SocketOutcome::answered, .value = json::parse(R"({"hidden":1,"stacks":[]})")};
  json r = s.call("list_stacks", json::object())["result"];
  EXPECT_EQ(r["structuredContent"], s.next.value);
  EXPECT_EQ(r["content"][0]["text"], R"({"hidden":1,"stacks":[]})");
  EXPECT_FALSE(r.contains("isError"));
  r = s.ask(json::parse(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_stacks","arguments":null}})"));
  EXPECT_EQ(r["result"]["structuredContent"], s.next.value) << "null arguments are none";
  // Drops the record of the extra null-arguments call, so that suggest_tags is calls[1] and the
  // total below comes to 8.
  s.calls.pop_back();

  // structuredContent must be an object, so a bare array is wrapped under "tags" before it goes
  // out.
  s.next = {.outcome = SocketOutcome::answered, .value = json::parse(R"(["alpha"])")};
  r = s.call("suggest_tags", json::parse(R"({"id":"N","tags":["alpha","alpha"]})"))["result"];
  EXPECT_EQ(r["structuredContent"], json::parse(R"({"tags":["alpha"]})"));

  // A null answer has nothing to structure; the client gets the fixed text "Done." instead of the
  // word null.
  s.next = {.outcome = SocketOutcome::answered, .value = nullptr};
  r = s.call("open_note", json::parse(R"({"id":"N"})"))["result"];
  EXPECT_FALSE(r.contains("structuredContent"));
  EXPECT_EQ(r["content"][0]["text"], "Done.");

  s.next = {.outcome = SocketOutcome::refused, .code = "claude_no_stack", .message = "Claude can't see a stack with that name."};
  r = s.call("pop_note", json::parse(R"({"stack":"x","text":"y"})"))["result"];
  EXPECT_EQ(r["isError"], true);
  EXPECT_EQ(r["content"][0]["text"], "Claude can't see a stack with that name.");

  s.next = {.outcome = SocketOutcome::not_running};
  r = s.call("list_prompts", json::object())["result"];
  EXPECT_EQ(r["isError"], true);
  EXPECT_EQ(r["content"][0]["text"], "Quillory isn't running. Start Quillory, then try again.");

  s.next = {.outcome = SocketOutcome::failed};
  EXPECT_EQ(s.call("get_selection", json::object())["result"]["content"][0]["text"], "Quillory couldn't do that. Try again.");

  s.next = {.outcome = SocketOutcome::timed_out};
  r = s.call("get_selection", json::object())["result"];
  EXPECT_EQ(r["isError"], true);
  EXPECT_EQ(r["content"][0]["text"], "Quillory didn't answer in time. Try again.");

  // This refusal code is treated apart from others: on this protocol it becomes a JSON-RPC error,
  // not a result with isError.
  s.next = {.outcome = SocketOutcome::refused, .code = "unreadable_request", .message = "Quillory couldn't read that request."};
  EXPECT_EQ(s.call("search_notes", json::parse(R"({"stack":"x"})"))["error"]["code"], -32602);

  // Eight includes the search_notes call just above: its arguments fit the schema, so it was the
  // socket that refused it.
  EXPECT_EQ(s.calls.size(), 8u);
  EXPECT_EQ(s.calls[1].first, "suggest_tags");
  // The repeated "alpha" arrives untouched: the session checks the shape of arguments but leaves
  // repeats to the socket.
  EXPECT_EQ(s.calls[1].second, json::parse(R"({"id":"N","tags":["alpha","alpha"]})"));
}

TEST(McpSession, AnOlderProtocolGetsTextOnly) {
  Session s;
  s.ask(initialize("2025-03-26"));
  s.next = {.outcome = SocketOutcome::answered, .value = json::parse(R"({"hidden":0,"stacks":[]})")};
  const json r = s.call("list_stacks", json::object())["result"];
  EXPECT_FALSE(r.contains("structuredContent"));
  EXPECT_EQ(r["content"][0]["text"], R"({"hidden":0,"stacks":[]})");
}

TEST(McpSession, BadInputGetsTheProtocolsErrors) {
  // `id` is the id the error must carry: the request's own when it is a string or an integer, else
  // null, as for true, 1.5 or a line that can't be parsed.
  struct Bad {
    std::string line;
    int code;
    json id;
  };
  // The 200 nested arrays are well-formed JSON, so their -32700 shows a limit on nesting. The
  // batch with a ping gets -32600 because no initialize has agreed on the one version that has
  // batches.
  const Bad bad[] = {
      {"{not json", -32700, nullptr},
      {"\"\xff\"", -32700, nullptr},
      {std::string(200, '[') + std::string(200, ']'), -32700, nullptr},
      {"[]", -32600, nullptr},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600, nullptr},
      {"42", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":1})", -32600, 1},
      {R"({"jsonrpc":"1.0","id":2,"method":"ping"})", -32600, 2},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":3,"method":7})", -32600, 3},
      {R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})", -32601, 4},
      {R"({"jsonrpc":"2.0","id":5,"method":"initialize","params":{}})", -32602, 5},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/list","params":[1]})", -32602, 6},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"delete_everything"}})", -32602, 7},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"get_notes","arguments":[["A"]]}})", -32602, 8},
  };
  // One session takes every row, so each also shows that the bad lines before it left the session
  // able to answer.
  Session s;
  for (const auto& b : bad) {
    const auto line = s.session.answer_line(b.line);
    ASSERT_TRUE(line) << b.line;
    const json reply = json::parse(*line);
    EXPECT_EQ(reply["jsonrpc"], "2.0");
    EXPECT_EQ(reply["error"]["code"], b.code) << b.line;
    EXPECT_EQ(reply["id"], b.id) << b.line;
  }
  EXPECT_TRUE(s.calls.empty()) << "a bad call never reaches the socket";
  EXPECT_EQ(json::parse(McpSession::answer_too_long())["error"]["code"], -32700);
}

TEST(McpSession, ArgumentsThatDontFitAreAToolErrorNamingTheArgument) {
  struct Case {
    std::string_view tool;
    std::string_view args;
    std::string_view sentence;
  };
  // The sentence gives the path to the value at fault: "ids[1]" is the second element, counted
  // from 0, and "dates.on" a member of a nested object. Bounds, choices and "or null" follow the
  // tool's input schema, so a change there changes these texts.
  const Case cases[] = {
      {"get_notes", R"({"ids":"A"})", R"(The argument "ids" must be an array.)"},
      {"get_notes", R"({})", R"(The argument "ids" is missing.)"},
      {"get_notes", R"({"ids":["A",7]})", R"(The argument "ids[1]" must be a string.)"},
      {"search_notes", R"({"limit":-1})", R"(The argument "limit" must be at least 0.)"},
      {"search_notes", R"({"stack":5})", R"(The argument "stack" must be a string or null.)"},
      {"search_notes", R"({"dates":{"on":"updated"}})", R"(The argument "dates.on" must be one of "created" or "changed".)"},
      {"search_notes", R"({"dates":{"from":"2025-01-01"}})",
       R"(The argument "dates.from" must be an RFC 3339 date-time with an offset, such as "2025-01-31T09:00:00Z".)"},
      {"get_prompt", R"({"name":"p","arguments":{"n":1}})", R"(The argument "arguments.n" must be a string.)"},
  };
  for (const auto& c : cases) {
    Session s;
    s.ask(initialize("2025-11-25"));
    const json r = s.call(c.tool, json::parse(c.args));
    EXPECT_EQ(r["result"]["isError"], true) << c.args;
    EXPECT_EQ(r["result"]["content"][0]["text"], c.sentence) << c.args;

    // The same arguments on an older protocol are the client's bad params. The sentence is
    // searched for, not compared whole, so the message may hold other words around it.
    Session older;
    older.ask(initialize("2025-06-18"));
    const json e = older.call(c.tool, json::parse(c.args))["error"];
    EXPECT_EQ(e["code"], -32602) << c.args;
    EXPECT_NE(e["message"].get<std::string>().find(c.sentence), std::string::npos) << e;
    EXPECT_TRUE(s.calls.empty() && older.calls.empty()) << "arguments that don't fit never reach the socket";
  }

  // What only the socket judges is still the tool's error, named by the tool.
  Session s;
  s.ask(initialize("2025-11-25"));
  // Empty arguments fit search_notes, which requires none, so the call reaches the socket and is
  // refused there. The sentence is then built from the tool's name, not taken from the refusal's
  // message.
  s.next = {.outcome = SocketOutcome::refused, .code = "unreadable_request", .message = "Quillory couldn't read that request."};
  const json r = s.call("search_notes", json::object())["result"];
  EXPECT_EQ(r["isError"], true);
  EXPECT_EQ(r["content"][0]["text"], "Quillory couldn't read the arguments of search_notes.");
}

TEST(McpSession, ABatchIsAnsweredOnlyOnTheVersionThatHasThem) {
  // Five elements: a ping, a notification, a tool call, a number that is no message, and an
  // initialize.
  const std::string batch =
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"},)"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"},)"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_stacks"}},)"
      R"(7,)"
      R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2025-03-26"}}])";
  Session s;
  s.ask(initialize("2025-03-26"));
  s.next = {.outcome = SocketOutcome::answered, .value = json::parse(R"({"hidden":0,"stacks":[]})")};
  const json replies = json::parse(s.session.answer_line(batch).value());
  ASSERT_TRUE(replies.is_array());
  // Five messages give four replies, in the order asked: the notification leaves no gap or null
  // behind.
  ASSERT_EQ(replies.size(), 4u) << replies;
  EXPECT_EQ(replies[0], json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_EQ(replies[1]["result"]["content"][0]["text"], R"({"hidden":0,"stacks":[]})");
  // The 7 gets its own error, and the messages around it are still answered.
  EXPECT_EQ(replies[2]["error"]["code"], -32600);
  EXPECT_EQ(replies[3]["id"], 3);
  EXPECT_EQ(replies[3]["error"]["code"], -32600) << "initialize is never part of a batch";
  EXPECT_EQ(s.calls.size(), 1u);

  EXPECT_FALSE(s.session.answer_line(R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])"))
      << "a batch of notifications gets no answer";
  // An empty array is answered with one error object, not with an array holding one.
  EXPECT_EQ(json::parse(s.session.answer_line("[]").value())["error"]["code"], -32600);

  for (std::string_view version : {"2025-06-18", "2025-11-25"}) {
    Session other;
    other.ask(initialize(version));
    // On versions without batches the whole line gets a single error object, and the tool call
    // inside it is not run.
    EXPECT_EQ(json::parse(other.session.answer_line(batch).value())["error"]["code"], -32600) << version;
    EXPECT_TRUE(other.calls.empty());
  }
}

TEST(McpSession, AToolCallWaitsApartWithItsTimeFromItsArrival) {
  std::vector<SocketClock::time_point> asked;
  McpSession session([&asked](std::string_view, const json&, SocketClock::time_point at) {
    asked.push_back(at);
    return SocketAnswer{.outcome = SocketOutcome::answered, .value = json::parse(R"({"prompts":[]})")};
  });
  // `before` and `taken` enclose take_line, so a time between them can only have been read while
  // the line was being taken.
  const auto before = SocketClock::now();
  LineReply call = session.take_line(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"list_prompts"}})");
  const auto taken = SocketClock::now();
  ASSERT_TRUE(call.later);
  EXPECT_FALSE(call.now);
  EXPECT_TRUE(asked.empty()) << "nothing asked of the socket before the work runs";

  // Answered at once although the call above is still waiting, which is why its work is handed out
  // instead of run in take_line.
  const LineReply ping = session.take_line(R"({"jsonrpc":"2.0","id":6,"method":"ping"})");
  ASSERT_TRUE(ping.now);
  EXPECT_FALSE(ping.later);
  EXPECT_EQ(json::parse(*ping.now)["id"], 6);

  // Pushes the work clearly past `taken`: a session that read the clock when the work started
  // would hand over a time about 20 ms too late and fail the last check.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the call waits its turn
  const json reply = json::parse(call.later(CallTurn::ask).value());
  EXPECT_EQ(reply["id"], 5);
  EXPECT_EQ(reply["result"]["structuredContent"], json::parse(R"({"prompts":[]})"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0] >= before && asked[0] <= taken) << "the call's time runs from its line, not from its turn";
}

TEST(McpSession, ACallTooManyToQueueIsAnsweredAtOnceWithoutTheSocket) {
  Session s;
  // Uses take_line, not answer_line, so that the test can choose the turn the work is given.
  LineReply call = s.session.take_line(R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"list_stacks"}})");
  const json reply = json::parse(call.later(CallTurn::busy).value());
  EXPECT_EQ(reply["id"], "c");
  // Too many waiting calls is a tool error with a sentence to show, not a JSON-RPC error, and it
  // still carries the call's own id.
  EXPECT_EQ(reply["result"]["isError"], true);
  EXPECT_EQ(reply["result"]["content"][0]["text"], kBusyMessage);
  EXPECT_TRUE(s.calls.empty());
}

TEST(McpSession, ACancelledCallIsNeverAnswered) {
  Session s;
  // Takes the line but runs nothing: the call stays pending until the test runs its `later`.
  const auto call = [&s](const json& id) {
    return s.session.take_line(
        json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", "list_stacks"}}}}.dump());
  };
  // The cancellation is itself a notification, so it must get no reply either.
  const auto cancel = [&s](const json& id) {
    EXPECT_FALSE(s.session.answer_line(
        json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", id}, {"reason", "x"}}}}
            .dump()));
  };
  // Cancelled before its turn: the socket is never asked.
  LineReply waiting = call(1);
  // The number 1 and the string "1" are different JSON-RPC ids, so pending calls must be told
  // apart by type as well as by text.
  LineReply other = call("1");
  cancel(1);
  EXPECT_FALSE(waiting.later(CallTurn::ask));
  EXPECT_TRUE(s.calls.empty());
  EXPECT_EQ(json::parse(other.later(CallTurn::ask).value())["id"], "1") << "a string id is another call";

  // Cancelled while the socket is asked: the answer is dropped.
  s.session = McpSession([&](std::string_view tool, const json& args, SocketClock::time_point) {
    s.calls.emplace_back(std::string(tool), args);
    // Cancels from inside the socket call, on the same thread. The session therefore can't hold,
    // while it asks the socket, a lock that taking a cancellation needs, or this would never
    // return.
    cancel(2);
    return s.next;
  });
  LineReply asked = call(2);
  EXPECT_FALSE(asked.later(CallTurn::ask));
  // One call from the id "1" above and one from id 2: the second did reach the socket, and only
  // its answer was dropped.
  EXPECT_EQ(s.calls.size(), 2u);

  // Cancelling a call that was answered already, or never made, changes nothing.
  cancel(3);
  LineReply later = call(3);
  EXPECT_EQ(json::parse(later.later(CallTurn::ask).value())["id"], 3);
}

TEST(McpSession, WholeNumbersWrittenWithAFractionOrExponentAreIntegers) {
  Session s;
  s.ask(initialize("2025-11-25"));
  // The JSON parser reads all three forms as floating-point numbers, so the session has to turn
  // them into integers before passing them on.
  for (const char* args : {R"({"limit":10.0})", R"({"limit":1e1})", R"({"limit":1.0E+1})"}) {
    EXPECT_FALSE(s.call("search_notes", json::parse(args))["result"].contains("isError")) << args;
    ASSERT_FALSE(s.calls.empty());
    const json sent = s.calls.back().second["limit"];
    EXPECT_TRUE(sent.is_number_integer()) << args;
    // Compares the text, since as JSON numbers 10 and 10.0 are equal and would not show the
    // difference.
    EXPECT_EQ(sent.dump(), "10") << "the socket reads integers written as such";
  }
  // "at" may also be null, so its schema type is a list; whole numbers must be converted there
  // too.
  s.call("suggest_edit", json::parse(R"({"id":"A","old":"x","new":"y","at":4e0})"));
  EXPECT_EQ(s.calls.back().second["at"].dump(), "4");
  // 10.5 is not whole. -1.0 is, so it fails on the range instead. 4294967296.0 is one over the
  // maximum, and 1e300 fits no integer type, so the range has to be checked before any conversion.
  for (const auto& [args, sentence] : std::vector<std::pair<const char*, const char*>>{
           {R"({"limit":10.5})", R"(The argument "limit" must be a whole number.)"},
           {R"({"limit":-1.0})", R"(The argument "limit" must be at least 0.)"},
           {R"({"limit":4294967296.0})", R"(The argument "limit" must be at most 4294967295.)"},
           {R"({"limit":1e300})", R"(The argument "limit" must be at most 4294967295.)"}}) {
    EXPECT_EQ(s.call("search_notes", json::parse(args))["result"]["content"][0]["text"], sentence) << args;
  }
}

TEST(McpSession, NotificationsResponsesAndBlankLinesGetNoAnswer) {
  Session s;
  // The tools/call without an id is a notification, so it is dropped without adding a note. The
  // line with "result" is a response, and the last two are blank, one of them ending in a carriage
  // return.
  for (std::string_view line : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                                R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
                                R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"pop_note"}})",
                                R"({"jsonrpc":"2.0","id":5,"result":{}})", "", "  \r"}) {
    EXPECT_FALSE(s.session.answer_line(line)) << line;
  }
  EXPECT_TRUE(s.calls.empty());
  // An id of 0 is a real id, not a missing one, so this ping must be answered.
  EXPECT_EQ(s.ask({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "ping"}})["result"], json::object());
}

TEST(LineReader, SkipsALineOverTheCapAndReadsOn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The cap below is 1000 bytes, so the run of 20000 is far over it and has to be skipped across
  // several reads' worth of input.
  const std::string input = "first\n" + std::string(20000, 'x') + "\nsecond\r\nlast";
  // Everything is written before anything reads, so the input must fit the pipe's buffer (64 KiB
  // by default on Linux), or this write would block for good.
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  // The write end is closed by now, so the reader meets the end of input after "last"; with it
  // open, next() would go on waiting.
  LineReader in(fds[0], 1000);
  std::vector<std::pair<LineKind, std::string>> got;
  for (Line l = in.next(); l.kind != LineKind::end; l = in.next()) got.emplace_back(l.kind, l.text);
  ::close(fds[0]);
  // The overlong line yields one entry without text, and reading resumes right after its newline.
  // The carriage return is kept, and a last line without a newline still counts.
  EXPECT_EQ(got, (std::vector<std::pair<LineKind, std::string>>{
                     {LineKind::line, "first"}, {LineKind::too_long, ""}, {LineKind::line, "second\r"},
                     {LineKind::line, "last"}}));
}

}  // namespace
}  // namespace quillory::desktop

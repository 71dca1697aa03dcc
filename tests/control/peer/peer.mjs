// A real MCP client against the server: initialises over Streamable HTTP,
// lists the tools, reads the song, edits it and reads it back. Prints what it saw as one JSON object.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [port, patternId] = process.argv.slice(2).map(Number);
const client = new Client({ name: "velmora-peer-test", version: "1.0.0" });
const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`));
await client.connect(transport);

const tools = await client.listTools();
const textOf = (result) => result.content[0].text;
const project = await client.callTool({ name: "get_project", arguments: {} });
const pattern = await client.callTool({ name: "get_pattern", arguments: { pattern_id: patternId, start_row: 0 } });
const native = await client.callTool({ name: "list_plugins", arguments: { kind: "native_effects" } });
const missing = await client.callTool({ name: "get_pattern", arguments: {} });
// A tool that does not exist is a JSON-RPC error, which the SDK throws.
const rpcErrorOf = async (call) => {
    try {
        await call();
        return null;
    } catch (e) {
        return { code: e.code ?? null, message: e.message };
    }
};
const unknown = await rpcErrorOf(() => client.callTool({ name: "no_such_tool", arguments: {} }));
await client.ping();

// A few edits, then the song read back.
const textOfCall = async (name, args) => textOf(await client.callTool({ name, arguments: args }));
const edits = {
    notes: JSON.parse(await textOfCall("set_notes", { pattern_id: patternId, cells: [{ row: 1, note: "E-4", instrument: 0 }, { row: 2, note: 67 }] })),
    track: JSON.parse(await textOfCall("add_track", { type: "midi", name: "Peer" })),
    clip: JSON.parse(await textOfCall("add_clip", { track: 1, pattern_id: patternId, start_beat: 4 })),
    tempo: JSON.parse(await textOfCall("transport", { bpm: 140 })),
    badRow: await client.callTool({ name: "set_notes", arguments: { pattern_id: patternId, cells: [{ row: 99 }] } }),
    // A track's name where its index belongs, and a call whose last part is wrong: neither changes anything.
    trackByName: await client.callTool({ name: "remove_track", arguments: { track: "Peer" } }),
    halfWrong: await client.callTool({ name: "set_notes", arguments: { pattern_id: patternId, cells: [{ row: 3, note: "B-4" }, { row: "last", note: "C-5" }] } }),
    badTempo: await client.callTool({ name: "transport", arguments: { bpm: 177, action: "pause" } }),
};
for (const key of ["badRow", "trackByName", "halfWrong", "badTempo"])
    edits[key] = { isError: edits[key].isError, text: textOf(edits[key]) };
const editedPattern = JSON.parse(await textOfCall("get_pattern", { pattern_id: patternId }));
const editedProject = JSON.parse(await textOfCall("get_project", {}));

console.log(JSON.stringify({
    protocolVersion: transport.protocolVersion ?? null,
    serverInfo: client.getServerVersion(),
    capabilities: client.getServerCapabilities(),
    instructions: client.getInstructions(),
    tools: tools.tools.map((t) => ({ name: t.name, required: t.inputSchema.required ?? [] })),
    project: JSON.parse(textOf(project)),
    pattern: JSON.parse(textOf(pattern)),
    nativeCount: JSON.parse(textOf(native)).length,
    missing: { isError: missing.isError, text: textOf(missing) },
    unknown,
    edits,
    editedNotes: editedPattern.cells.map((c) => c.note),
    editedProject,
}));
await client.close();

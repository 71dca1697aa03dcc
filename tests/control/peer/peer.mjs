// A real MCP client against the server: initialises over Streamable HTTP,
// lists the tools and reads the song. Prints what it saw as one JSON object.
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
const unknown = await client.callTool({ name: "no_such_tool", arguments: {} });
await client.ping();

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
    unknown: { isError: unknown.isError, text: textOf(unknown) },
}));
await client.close();

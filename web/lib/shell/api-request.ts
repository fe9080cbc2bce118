// Turns one service request into the argument object of the shell's
// api_request command, and the command's answer back into a response the
// service client understands. Kept free of React and of the bridge so that
// both directions can be checked on their own.

export interface MultipartPart {
  name: string;
  text?: string;
  content_type?: string;
  data_b64?: string;
  filename?: string;
}

export interface ShellApiRequest {
  path: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
  multipart?: MultipartPart[];
}

export interface ShellApiResponse {
  status: number;
  content_type: string;
  headers: Record<string, string>;
  body: number[];
}

export interface OutgoingRequest {
  /** Path and query, beginning with "/v1/". */
  path: string;
  method: string;
  /** Headers the caller set; only a few are passed on (see below). */
  headers?: Record<string, string | undefined>;
  data?: unknown;
  /** Accept-Language of the web view, when it reports one. */
  language?: string;
}

/** Headers the shell may see: everything else is either its own business (authorization) or meaningless there. */
const FORWARDED_HEADERS = ["x-session-id", "x-captcha-response"];

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

async function formToParts(form: FormData): Promise<MultipartPart[]> {
  const parts: MultipartPart[] = [];
  for (const [name, value] of form.entries()) {
    if (typeof value === "string") {
      parts.push({ name, text: value });
      continue;
    }
    const blob = value as Blob;
    const part: MultipartPart = {
      name,
      content_type: blob.type || "application/octet-stream",
      data_b64: toBase64(new Uint8Array(await blob.arrayBuffer())),
    };
    const filename = (value as File).name;
    if (typeof filename === "string" && filename !== "") part.filename = filename;
    parts.push(part);
  }
  return parts;
}

export async function buildShellRequest(request: OutgoingRequest): Promise<ShellApiRequest> {
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(request.headers ?? {})) {
    if (value !== undefined && FORWARDED_HEADERS.includes(name.toLowerCase())) headers[name] = value;
  }
  if (request.language) headers["Accept-Language"] = request.language;

  const result: ShellApiRequest = { path: request.path, method: request.method.toUpperCase(), headers };
  const data = request.data;
  if (typeof FormData !== "undefined" && data instanceof FormData) {
    result.multipart = await formToParts(data);
  } else if (typeof data === "string") {
    result.body = data;
  } else if (data !== undefined && data !== null) {
    result.body = JSON.stringify(data);
  }
  return result;
}

export type ResponseKind = "json" | "blob";

export interface DecodedResponse {
  status: number;
  headers: Record<string, string>;
  data: unknown;
}

/** Decodes the command's answer: JSON when labelled so, a blob when asked for, text otherwise. */
export function decodeShellResponse(response: ShellApiResponse, kind: ResponseKind = "json"): DecodedResponse {
  const bytes = Uint8Array.from(response.body ?? []);
  const contentType = response.content_type ?? "";
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(response.headers ?? {})) headers[name.toLowerCase()] = value;
  headers["content-type"] = contentType;

  let data: unknown;
  if (contentType.includes("application/json") && bytes.length > 0) {
    const text = new TextDecoder().decode(bytes);
    try {
      data = JSON.parse(text);
    } catch {
      data = text;
    }
  } else if (kind === "blob") {
    data = new Blob([bytes], { type: contentType });
  } else {
    data = new TextDecoder().decode(bytes);
  }
  return { status: response.status, headers, data };
}

export declare const FALLBACK_CONTENT_TYPE: string;
export declare const FLIGHT_CONTENT_TYPE: string;
export declare function contentTypeFor(decodedPath: string): string;

"use client";

// The welcome screen's "Already have feeds? Import OPML": the same file check,
// preview and upload as the account settings' import. It then follows the
// job, so that once the import has finished the library check is asked again
// and the welcome screen gives way to the library.

import { useState } from "react";
import { toast } from "@/lib/toast";
import { useImportJob } from "../api/opml";
import { ImportOpmlButton } from "./import-opml";

export function WelcomeOpmlImport() {
  const [jobId, setJobId] = useState<string | null>(null);
  useImportJob(jobId);
  return (
    <ImportOpmlButton
      variant="link"
      label="Already have feeds? Import OPML"
      onStarted={(id) => {
        toast.success("OPML import started");
        setJobId(id);
      }}
    />
  );
}

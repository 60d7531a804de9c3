# powershell completion for @PROGRAM@
#
# Load it into the current session with:
#     @PROGRAM@ completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName '@PROGRAM@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor, without the program name and the current word.
    $elements = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -le $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $program = $elements[0]
    $words = @($elements | Select-Object -Skip 1)
    if ($WordToComplete -ne '' -and $words.Count -gt 0) {
        $words = @($words | Select-Object -First ($words.Count - 1))
    }
    # Older PowerShell drops empty arguments to native programs.
    $current = $WordToComplete
    $version = $PSVersionTable.PSVersion
    if ($current -eq '' -and ($version.Major -lt 7 -or ($version.Major -eq 7 -and $version.Minor -lt 3))) {
        $current = '""'
    }

    $output = & $program @REQUEST@ @words $current 2>$null
    $directive = 0
    $results = @()
    foreach ($line in @($output)) {
        if ($line -match '^:(\d+)$') {
            $directive = [int]$Matches[1]
            continue
        }
        $name, $description = $line -split "`t", 2
        if (-not $description) { $description = $name }
        $results += [System.Management.Automation.CompletionResult]::new(
            $name, $name, 'ParameterValue', $description)
    }
    if (($directive -band 1) -ne 0) { return }
    $results
}
